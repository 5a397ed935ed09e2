/*
 * Scales the recorded velocity down by held time, tolerating NaN and negative inputs.
 */
#include "engine/ReleaseTrigger.h"

#include <algorithm>
#include <cmath>

int releaseTriggerVelocity (int recordedVelocity, double heldMs, float decayMs) noexcept
{
    const int v = recordedVelocity == 0 ? 127 : std::clamp (recordedVelocity, 0, 127);
    // Negated tests make a NaN decay play v and a NaN held time give 0.
    if (! (decayMs > 0.0f))
        return v;
    if (! (heldMs < static_cast<double> (decayMs)))
        return 0;

    // A negative held time counts as 0 and gives v.
    const double held = std::max (heldMs, 0.0);
    return static_cast<int> ((1.0 - held / static_cast<double> (decayMs)) * v);
}
