#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/platform/Thread.h"

// Gives page memory back to the system on a thread of its own, so that a load which leaves memory of the previous
// instrument over does not wait while the system takes it back. The memory handed over must no longer be read by
// anyone. A load that is about to read what the system has available calls finishPending first: it frees what still
// waits itself, and waits briefly for what the thread is freeing, so that memory on its way back counts as
// available; memory that the thread holds longer (it is starved, or stopped in a debugger) counts as taken.
//
// The module has one releaser (ofModule), whose thread starts with the first memory handed over and is stopped by
// the last engine that goes, never from the module's static destructors.
class SampleMemoryReleaser
{
public:
    using Blocks = std::vector<std::pair<void*, std::size_t>>; // address and size, as for platform::freePages

    static SampleMemoryReleaser& ofModule();

    SampleMemoryReleaser() = default;
    ~SampleMemoryReleaser() { stop(); }

    SampleMemoryReleaser (const SampleMemoryReleaser&) = delete;
    SampleMemoryReleaser& operator= (const SampleMemoryReleaser&) = delete;

    // Frees the blocks on the releasing thread, after what was handed over before; here when no thread can start.
    void release (Blocks blocks) noexcept;

    // Frees here what no thread has begun to free, then waits up to waitMs for what the thread is freeing. True
    // when everything handed over is back with the system.
    bool finishPending (int waitMs) noexcept;

    // Frees everything handed over and ends the thread.
    void stop() noexcept;

    // For tests: runs on the releasing thread after it has taken a block from the queue, before it frees it.
    void setThreadHook (std::function<void()> hook);

    // How long a load waits for memory that the thread is freeing.
    static constexpr int loadWaitMs = 1000;

private:
    void run() noexcept;
    // Frees the first block that waits, without the lock; on the releasing thread after its hook.
    void freeOne (std::unique_lock<std::mutex>& guard, bool onThread = false) noexcept;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<void*, std::size_t>> waiting;
    int beingFreed = 0;   // blocks taken from the queue and not yet freed
    bool quitting = false;
    std::function<void()> threadHook;
    platform::Thread thread;
};
