#pragma once

#include <cmath>

// The engine's pan law, for the instrument pan, the LFO pan and every zone. For p <= 0 the left gain is 1 and the
// right |p + 1|; for p > 0 the left is |1 - p| and the right 1. A pan that is not finite changes neither gain
// (an infinite pan would otherwise give an infinite gain).
inline void applyPanLaw (float pan, float& leftGain, float& rightGain) noexcept
{
    if (! std::isfinite (pan))
        return;

    if (pan <= 0.0f)
    {
        leftGain = 1.0f;
        rightGain = std::fabs (pan + 1.0f);
    }
    else
    {
        leftGain = std::fabs (1.0f - pan);
        rightGain = 1.0f;
    }
}
