#pragma once

#if defined(_WIN32)
 #include "engine/platform/WindowsHeader.h"
#else
 #include <ctime>
#endif

namespace platform
{
// The processor time that one thread has used: made on that thread, read from any thread while the thread runs.
// Unlike the wall clock it counts only the thread's own progress, however busy the machine is.
class ThreadCpuClock
{
public:
    // Of the calling thread.
    ThreadCpuClock() noexcept;
    ~ThreadCpuClock();

    ThreadCpuClock (const ThreadCpuClock&) = delete;
    ThreadCpuClock& operator= (const ThreadCpuClock&) = delete;

    // Seconds of processor time the thread has used so far; 0 where it cannot be told.
    double seconds() const noexcept;

private:
#if defined(_WIN32)
    HANDLE thread = nullptr;
#else
    clockid_t clock {};
    bool valid = false;
#endif
};
} // namespace platform
