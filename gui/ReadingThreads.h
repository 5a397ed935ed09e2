#pragma once

#include <functional>
#include <memory>

// The threads that read layouts, known from their start to their end, so that none outlives what it uses. A
// thread keeps the module's code and static objects for as long as it runs:
// - On Windows each thread holds a reference to the module from its start until its last instruction (it ends with
//   FreeLibraryAndExitThread), so no unload unmaps code that it runs, and the module's static objects go only once
//   the last thread has let go; at process exit Windows ends the threads before static objects go.
// - Elsewhere the module stays loaded from the first reading thread on (ModulePin), so an unload never unmaps it
//   and its static objects go only at process exit. Then the registry (the module's own one goes with them) tells
//   its reads to stop and waits for their threads to end, before JUCE's static objects that a read uses go. A read
//   stops at its next safe point; the longest stretch between two is one parse or one image.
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

    // What the system calls the threads, where it names threads.
    static constexpr const char* threadName = "Layout read";

    struct Core;

private:
    std::shared_ptr<Core> core; // shared with the threads
};
