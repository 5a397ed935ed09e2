/*
 * Reads the processor time used by the thread that built the clock. On Windows it keeps a
 * duplicated thread handle and adds kernel and user times. Elsewhere it keeps the pthread CPU
 * clock id and reads it with clock_gettime.
 */
#include "engine/platform/ThreadCpuClock.h"

#if ! defined(_WIN32)
 #include <pthread.h>
#endif

namespace platform
{
#if defined(_WIN32)
ThreadCpuClock::ThreadCpuClock() noexcept
{
    // GetCurrentThread is a stand-in that means "the caller" wherever it is used: a real handle is needed.
    if (! DuplicateHandle (GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread,
                           THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0))
        thread = nullptr;
}

ThreadCpuClock::~ThreadCpuClock()
{
    if (thread != nullptr)
        CloseHandle (thread);
}

double ThreadCpuClock::seconds() const noexcept
{
    FILETIME created, exited, kernel, user;
    // A handle that could not be duplicated, or a failed query, reads as 0 seconds.
    if (thread == nullptr || ! GetThreadTimes (thread, &created, &exited, &kernel, &user))
        return 0.0;
    // Joins the two halves of a FILETIME into one 64-bit count of 100-nanosecond units.
    const auto ticks = [] (const FILETIME& t) { return (static_cast<unsigned long long> (t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    // For example, 20,000,000 kernel ticks plus 5,000,000 user ticks come to 2.5 seconds.
    return static_cast<double> (ticks (kernel) + ticks (user)) * 1.0e-7;
}
#else
ThreadCpuClock::ThreadCpuClock() noexcept
{
    // When no clock id can be had, valid stays false and seconds returns 0.
    valid = pthread_getcpuclockid (pthread_self(), &clock) == 0;
}

ThreadCpuClock::~ThreadCpuClock() = default;

double ThreadCpuClock::seconds() const noexcept
{
    timespec now {};
    if (! valid || clock_gettime (clock, &now) != 0)
        return 0.0;
    // For example, tv_sec 2 and tv_nsec 500,000,000 give 2.5 seconds.
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}
#endif
} // namespace platform
