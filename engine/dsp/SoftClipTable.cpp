#include "engine/dsp/SoftClipTable.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double seriesRatio = 0.02;
constexpr double thermalVoltage = 0.026;
}

double SoftClipTable::solve (double x) noexcept
{
    if (! std::isfinite (x))
        return std::isnan (x) ? 0.0 : std::copysign (HUGE_VAL, x);

    // f (v) = v + r·sinh (v / vt) − |x| rises and is convex for v ≥ 0, so Newton's method from a point above the
    // root descends onto it without overshooting. Both |x| and the root of r·sinh (v / vt) = |x| lie above it.
    const double target = std::abs (x);
    double v = std::min (target, thermalVoltage * std::asinh (target / seriesRatio));
    for (int iteration = 0; iteration < 200; ++iteration)
    {
        const double f = v + seriesRatio * std::sinh (v / thermalVoltage) - target;
        const double slope = 1.0 + seriesRatio / thermalVoltage * std::cosh (v / thermalVoltage);
        const double next = v - f / slope;
        if (! (next < v))
            break;
        v = next;
    }
    return std::copysign (v, x);
}

const std::array<float, SoftClipTable::size>& SoftClipTable::get()
{
    static const std::array<float, size> table = []
    {
        std::array<float, size> t {};
        for (int i = 0; i <= centre; ++i)
        {
            const float v = static_cast<float> (solve (i * inputStep));
            t[static_cast<std::size_t> (centre + i)] = v;
            t[static_cast<std::size_t> (centre - i)] = -v;
        }
        t[centre] = 0.0f;
        return t;
    }();
    return table;
}
