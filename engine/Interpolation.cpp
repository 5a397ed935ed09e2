/*
 * Turns a kernel number into a call of one of the inline kernels, so a voice can pick its kernel
 * at run time.
 */
#include "engine/Interpolation.h"

#include "engine/SettingsEnums.h"

float interpolate4 (float t, float yMinus1, float y0, float y1, float y2, std::int32_t kernel) noexcept
{
    switch (kernel)
    {
        case Interpolation::low: return interpolateLinear (t, y0, y1);
        case Interpolation::mid: return interpolateHermite (t, yMinus1, y0, y1, y2);
        // Interpolation::high and every unknown kernel number land here.
        default:                 return interpolateOptimal2x (t, yMinus1, y0, y1, y2);
    }
}
