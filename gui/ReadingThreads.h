#pragma once

#include <functional>
#include <memory>

// The threads that read layouts, known from their start to their end, so that none outlives what it uses. When the
// registry goes (the module's own one with the module's static objects: the host unloads the module, or the
// process exits), its reads are told to stop and it waits for their threads to end, before JUCE's static objects
// that a read uses go. On Windows a thread also holds a reference to the module from its start until its last
// instruction (it ends with FreeLibraryAndExitThread), so that no unload unmaps code that it still runs; there the
// registry does not wait.
class ReadingThreads
{
public:
    // The module's registry. It is made after JUCE's string pool, and so goes before it.
    static ReadingThreads& ofModule();

    ReadingThreads();
    ~ReadingThreads();

    ReadingThreads (const ReadingThreads&) = delete;
    ReadingThreads& operator= (const ReadingThreads&) = delete;

    // Runs work on a thread of its own; false when no thread can be started (then nothing ran).
    bool start (std::function<void()> work);

    // Set once the registry is going: reads stop at their next safe point.
    bool stopping() const noexcept;

    // Threads whose work has not ended.
    int running() const;

    // For tests: runs on each thread after its work has ended and it no longer counts as running, just before the
    // thread leaves.
    void setEndHook (std::function<void()> hook);

    // How long the registry waits for threads whose work has not ended when it goes (a read stops at its next safe
    // point; the longest stretch between two is one parse or one image).
    static constexpr int teardownWaitMs = 10000;
    // What the system calls the threads, where it names threads.
    static constexpr const char* threadName = "Layout read";

    struct Core;

private:
    std::shared_ptr<Core> core; // shared with the threads
};
