#pragma once

#include "gui/RLevelMeter.h"

// A new meter stands at 0 dB; it falls in 1 dB steps below the wanted level and is raised back to it.
inline void bringTo (RLevelMeter& meter, float dB)
{
    while (meter.getLevel() > dB && meter.fallOneStep()) {}

    meter.setLevel (dB);
}
