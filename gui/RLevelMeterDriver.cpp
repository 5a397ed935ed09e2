#include "gui/RLevelMeterDriver.h"

#include "gui/RLevelMeter.h"

namespace
{
    RLevelMeterDriver* theDriver = nullptr;
}

RLevelMeterDriver::~RLevelMeterDriver()
{
    meters.clear();
    theDriver = nullptr;
}

RLevelMeterDriver* RLevelMeterDriver::getInstance()
{
    if (theDriver == nullptr)
        theDriver = new RLevelMeterDriver();

    return theDriver;
}

RLevelMeterDriver* RLevelMeterDriver::getInstanceWithoutCreating() noexcept
{
    return theDriver;
}

void RLevelMeterDriver::addMeter (RLevelMeter* m)
{
    if (meters.isEmpty())
        startTimer (tickMilliseconds);

    meters.add (m);
}

void RLevelMeterDriver::removeMeter (RLevelMeter* m)
{
    meters.removeAllInstancesOf (m);

    if (meters.isEmpty())
        stopTimer();
}

int RLevelMeterDriver::getNumMeters() const
{
    return meters.size();
}

bool RLevelMeterDriver::contains (const RLevelMeter* m) const
{
    return meters.contains (const_cast<RLevelMeter*> (m));
}

// The size is read again before every step, and the lock is held for each single access only, never while a
// meter changes or repaints.
void RLevelMeterDriver::timerCallback()
{
    for (int i = 0; i < meters.size(); ++i)
        if (auto* m = meters[i])
            m->fallOneStep();
}
