/*
 * Queues page blocks and frees them on a worker thread that starts with the first release. If the
 * queue cannot grow or the thread cannot start, the blocks are freed on the caller's thread
 * instead. One mutex guards the queue, the count of blocks in flight and the quitting flag, and
 * the condition variable wakes both the worker and finishPending whenever a block is queued or
 * freed.
 */
#include "engine/SampleMemoryReleaser.h"

#include <chrono>

#include "engine/platform/PageMemory.h"

SampleMemoryReleaser& SampleMemoryReleaser::ofModule()
{
    static SampleMemoryReleaser releaser;
    return releaser;
}

void SampleMemoryReleaser::release (Blocks blocks) noexcept
{
    if (blocks.empty())
        return;

    std::unique_lock<std::mutex> guard (lock);
    try
    {
        waiting.insert (waiting.end(), blocks.begin(), blocks.end());
    }
    catch (...)
    {
        // No room in the queue: these are freed here.
        guard.unlock();
        for (const auto& [address, bytes] : blocks)
            platform::freePages (address, bytes);
        return;
    }

    try
    {
        if (! thread.isRunning())
        {
            // Cleared so that a thread started after stop does not exit at once.
            quitting = false;
            thread.start ([this] { run(); });
        }
    }
    catch (...)
    {
        // No thread to be had: what waits is freed here.
        while (! waiting.empty())
            freeOne (guard);
        return;
    }
    changed.notify_all();
}

void SampleMemoryReleaser::setThreadHook (std::function<void()> hook)
{
    const std::lock_guard<std::mutex> guard (lock);
    threadHook = std::move (hook);
}

void SampleMemoryReleaser::freeOne (std::unique_lock<std::mutex>& guard, bool onThread) noexcept
{
    const auto block = waiting.front();
    waiting.pop_front();
    // This count covers the time the lock is dropped, so finishPending can tell a block that is
    // taken but not yet freed from none at all.
    ++beingFreed;
    auto hook = onThread ? threadHook : nullptr;
    guard.unlock();
    if (hook)
        hook();
    platform::freePages (block.first, block.second);
    guard.lock();
    --beingFreed;
    changed.notify_all();
}

void SampleMemoryReleaser::run() noexcept
{
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        changed.wait (guard, [this] { return quitting || ! waiting.empty(); });
        // The queue is only empty here when quitting is set, so the thread drains every queued
        // block before it ends.
        if (waiting.empty())
            return;
        freeOne (guard, true);
    }
}

bool SampleMemoryReleaser::finishPending (int waitMs) noexcept
{
    std::unique_lock<std::mutex> guard (lock);
    while (! waiting.empty())
        freeOne (guard);
    // Waits only for blocks the thread had already taken; the caller has freed the rest itself.
    return changed.wait_for (guard, std::chrono::milliseconds (waitMs), [this] { return beingFreed == 0; });
}

void SampleMemoryReleaser::stop() noexcept
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }
    changed.notify_all();
    thread.stop();

    std::unique_lock<std::mutex> guard (lock);
    while (! waiting.empty())
        freeOne (guard);
}
