/*
 * Reads and raises the open-file limit. On Windows this is the C runtime's stdio stream limit
 * through _getmaxstdio and _setmaxstdio. Elsewhere it is the RLIMIT_NOFILE soft limit, which is
 * raised no further than the hard limit.
 */
#include "engine/platform/OpenFileLimit.h"

#if defined(_WIN32)
#include <cstdio>

long raiseOpenFileLimit (long wanted) noexcept
{
    const long current = _getmaxstdio();
    if (current >= wanted)
        return current;
    _setmaxstdio (static_cast<int> (wanted));
    return _getmaxstdio();
}

long currentOpenFileLimit() noexcept
{
    return _getmaxstdio();
}

#else
#include <sys/resource.h>

long currentOpenFileLimit() noexcept
{
    rlimit limit {};
    if (getrlimit (RLIMIT_NOFILE, &limit) != 0)
        return -1;
    // An unlimited soft limit is reported as 1 << 30 so that callers get a finite long.
    return limit.rlim_cur == RLIM_INFINITY ? static_cast<long> (1L << 30) : static_cast<long> (limit.rlim_cur);
}

long raiseOpenFileLimit (long wanted) noexcept
{
    rlimit limit {};
    if (getrlimit (RLIMIT_NOFILE, &limit) != 0)
        return -1;

    const auto target = static_cast<rlim_t> (wanted);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= target)
        return currentOpenFileLimit();

    // With soft limit 1024, hard limit 4096 and wanted 10000, the soft limit becomes 4096.
    limit.rlim_cur = (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= target) ? target : limit.rlim_max;
    // The result of setrlimit is not checked; the re-read reports whatever limit holds now.
    setrlimit (RLIMIT_NOFILE, &limit);
    return currentOpenFileLimit();
}
#endif
