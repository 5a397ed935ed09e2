#pragma once

#include <algorithm>
#include <cmath>

#include "engine/GainLimits.h"

// The engine's pan law, for the instrument pan, the LFO pan and every zone. For p <= 0 the left gain is 1 and the
// right |p + 1|; for p > 0 the left is |1 - p| and the right 1. Beyond -1 and 1 a gain grows with the pan, up to
// maximumGain; a pan that is not finite changes neither gain.
inline void applyPanLaw (float pan, float& leftGain, float& rightGain) noexcept
{
    if (! std::isfinite (pan))
        return;

    if (pan <= 0.0f)
    {
        leftGain = 1.0f;
        rightGain = std::min (std::fabs (pan + 1.0f), maximumGain);
    }
    else
    {
        leftGain = std::min (std::fabs (1.0f - pan), maximumGain);
        rightGain = 1.0f;
    }
}
