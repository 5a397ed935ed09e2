/*
 * Gives the process one millisecond clock: an atomically swapped pointer to an optional
 * ClockSource, with steady_clock as the fallback, plus a wall-clock seconds reading.
 */
#include "engine/platform/Clock.h"

#include <atomic>
#include <chrono>

namespace platform
{
namespace
{
std::atomic<ClockSource*> installedSource { nullptr };

double systemMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}
} // namespace

ClockSource::~ClockSource() = default;

double nowMilliseconds()
{
    // The acquire load pairs with the acq_rel exchange, so a source built before installation is
    // seen fully built here.
    if (const auto* source = installedSource.load (std::memory_order_acquire))
        return source->nowMilliseconds();
    return systemMilliseconds();
}

ClockSource* setClockSource (ClockSource* source)
{
    return installedSource.exchange (source, std::memory_order_acq_rel);
}

unsigned int wallClockSeconds()
{
    using namespace std::chrono;
    // The seconds count is truncated to unsigned int.
    return static_cast<unsigned int> (duration_cast<seconds> (system_clock::now().time_since_epoch()).count());
}
} // namespace platform
