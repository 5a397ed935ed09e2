/*
 * Swaps itself in as the platform clock source and restores the source it replaced when destroyed.
 */
#include "tests/support/ManualClock.h"

ManualClock::ManualClock (double startMilliseconds)
    : now (startMilliseconds), previous (platform::setClockSource (this))
{
}

ManualClock::~ManualClock()
{
    platform::setClockSource (previous);
}
