/*
 * Checks interpolate4 against double-precision reference formulas for its three kernels: linear,
 * Catmull-Rom and a four-point polynomial for 2x oversampled input. The tests also cover the
 * exactness properties of each kernel. reference picks the formula the way the engine is expected
 * to pick its kernel from a number. sampleFrames and positions form the grid that every kernel is
 * evaluated on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Interpolation.h"
#include "engine/SettingsEnums.h"

namespace
{
struct Frames
{
    // Four consecutive frames; the fractional position t lies between y0 and y1.
    float yMinus1, y0, y1, y2;
};

// The kernels' defining formulas, written out independently in double precision.
double referenceLinear (double t, const Frames& f)
{
    return f.y0 * (1.0 - t) + f.y1 * t;
}

double referenceCatmullRom (double t, const Frames& f)
{
    return 0.5 * (2.0 * f.y0
                  + (f.y1 - f.yMinus1) * t
                  + (2.0 * f.yMinus1 - 5.0 * f.y0 + 4.0 * f.y1 - f.y2) * t * t
                  + (3.0 * f.y0 - f.yMinus1 - 3.0 * f.y1 + f.y2) * t * t * t);
}

double referenceOptimal2x (double t, const Frames& f)
{
    // z measures the position from the midpoint of y0 and y1; e and o are the sums and differences
    // of the symmetric frame pairs.
    const double z = t - 0.5;
    const double e1 = f.y0 + f.y1, o1 = f.y1 - f.y0, e2 = f.yMinus1 + f.y2, o2 = f.y2 - f.yMinus1;
    const double c0 = e1 * 0.45868972 + e2 * 0.04131402;
    const double c1 = o1 * 0.48068026 + o2 * 0.17577925;
    const double c2 = e2 * 0.24614027 - e1 * 0.246185;
    const double c3 = o2 * 0.10174986 - o1 * 0.36030924;
    return c0 + c1 * z + c2 * z * z + c3 * z * z * z;
}

double reference (std::int32_t kernel, double t, const Frames& f)
{
    switch (kernel)
    {
        case Interpolation::low: return referenceLinear (t, f);
        case Interpolation::mid: return referenceCatmullRom (t, f);
        // Any number other than low or mid, including negatives, uses the high formula.
        default:                 return referenceOptimal2x (t, f);
    }
}

// Covers silence, small and mixed-sign values, int16-scale values and very small values, so the
// tolerance is tested across magnitudes.
const Frames sampleFrames[] = {
    { 0.0f, 0.0f, 0.0f, 0.0f },
    { -0.5f, 0.25f, 0.75f, -1.0f },
    { 0.9f, -0.8f, 0.7f, -0.6f },
    { 1000.0f, -3000.0f, 32767.0f, -32768.0f },
    { 0.001f, 0.002f, -0.0005f, 0.0f },
};

const float positions[] = { 0.0f, 0.125f, 0.25f, 0.5f, 0.75f, 0.999f };
} // namespace

TEST (Interpolation, EveryKernelFollowsItsDefiningFormula)
{
    // Kernel numbers outside 0-2 read with the high kernel.
    for (std::int32_t kernel : { 0, 1, 2, 3, 7, -1 })
        for (const auto& f : sampleFrames)
            for (float t : positions)
            {
                const double expected = reference (kernel, t, f);
                // The tolerance scales with the sum of absolute frames, and a tiny floor keeps
                // silence exact. The frames { -0.5, 0.25, 0.75, -1 } give a scale of 2.5 and allow
                // 1e-6.
                const float scale = std::fabs (f.yMinus1) + std::fabs (f.y0) + std::fabs (f.y1) + std::fabs (f.y2);
                EXPECT_NEAR (interpolate4 (t, f.yMinus1, f.y0, f.y1, f.y2, kernel), expected, 4.0e-7 * scale + 1.0e-12)
                    << "kernel " << kernel << " t " << t << " y0 " << f.y0;
            }
}

TEST (Interpolation, LinearAndHermiteAreExactOnConstantAndLinearInput)
{
    struct Line
    {
        float offset, slope;
    };
    const Line lines[] = { { 0.5f, 0.0f }, { -12.0f, 0.0f }, { 0.0f, 1.0f }, { 3.0f, -0.25f }, { -100.0f, 8.0f } };

    for (std::int32_t kernel : { 0, 1 })
        for (const auto& line : lines)
            for (float t : { 0.0f, 0.25f, 0.5f, 0.75f, 0.875f })
            {
                auto y = [&] (float k) { return line.offset + line.slope * k; };
                // Every position, offset and slope is a short binary fraction, so y(t) is computed
                // without rounding and exact equality is a fair demand.
                EXPECT_EQ (interpolate4 (t, y (-1), y (0), y (1), y (2), kernel), y (t))
                    << "kernel " << kernel << " t " << t << " slope " << line.slope;
            }
}

TEST (Interpolation, HighKernelIsCloseOnConstantAndLinearInput)
{
    // Designed for oversampled input, not for exactness: it keeps a constant within 3e-5 of its value and a line
    // within 0.3 % of its slope.
    for (float value : { 1.0f, -0.75f, 1000.0f })
        for (float t : positions)
            EXPECT_NEAR (interpolate4 (t, value, value, value, value, Interpolation::high), value, 3.0e-5 * std::fabs (value));

    // Frames lie on a line through the origin at frame 0, so the expected value is slope times t.
    for (float slope : { 1.0f, -0.5f, 64.0f })
        for (float t : positions)
            EXPECT_NEAR (interpolate4 (t, -slope, 0.0f, slope, 2.0f * slope, Interpolation::high), slope * t,
                         3.0e-3 * std::fabs (slope));
}

TEST (Interpolation, WholePositionGivesTheFrameForLinearAndHermite)
{
    for (const auto& f : sampleFrames)
    {
        // At t = 0 both the linear and Catmull-Rom formulas reduce to y0 with no other terms.
        EXPECT_EQ (interpolate4 (0.0f, f.yMinus1, f.y0, f.y1, f.y2, Interpolation::low), f.y0);
        EXPECT_EQ (interpolate4 (0.0f, f.yMinus1, f.y0, f.y1, f.y2, Interpolation::mid), f.y0);
    }
}
