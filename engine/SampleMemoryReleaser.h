#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/platform/Thread.h"

// Gives page memory back to the system on a thread of its own, so that a load which leaves memory of the previous
// instrument over does not wait while the system takes it back. The memory handed over must no longer be read by
// anyone. The destructor waits until everything handed over is freed.
class SampleMemoryReleaser
{
public:
    using Blocks = std::vector<std::pair<void*, std::size_t>>; // address and size, as for platform::freePages

    SampleMemoryReleaser() = default;
    ~SampleMemoryReleaser() { thread.stop(); }

    SampleMemoryReleaser (const SampleMemoryReleaser&) = delete;
    SampleMemoryReleaser& operator= (const SampleMemoryReleaser&) = delete;

    // Frees the blocks on the releasing thread, after what was handed over before; here when no thread can start.
    void release (Blocks blocks) noexcept;

    // Waits until everything handed over is freed.
    void wait() noexcept { thread.stop(); }

private:
    platform::Thread thread;
};
