/*
 * Checks the soft-clip table against the root of v + 0.02·sinh(v/0.026) = x, found here by plain
 * bisection, then checks ZDistortion::clipCurve against both the table and that root. Entry i
 * holds the root for x = (i − 5000)/1000, so the 10001 entries span −5 to 5 in steps of 0.001.
 * Spot values, odd symmetry, strict rise and the slope at zero are tested separately from the
 * rounding check.
 */
#include "engine/dsp/SoftClipTable.h"
#include "engine/dsp/ZDistortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The diode equation's residual: zero at the curve.
double residual (double v, double x)
{
    return v + 0.02 * std::sinh (v / 0.026) - x;
}

// The curve by bisection, independent of the table's generator.
double curveByBisection (double x)
{
    // The residual rises strictly with v, so its sign at the midpoint tells which half holds the
    // root; 200 halvings leave the bracket at adjacent doubles.
    double lo = -6.0, hi = 6.0;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (residual (mid, x) < 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST (SoftClipTable, EveryEntryIsTheCorrectlyRoundedSolution)
{
    const auto& table = SoftClipTable::get();
    ASSERT_EQ (table.size(), 10001u);

    for (std::size_t i = 0; i < table.size(); ++i)
    {
        // For example, i = 6000 gives x = 1.0 and i = 0 gives x = −5.0.
        const double x = (static_cast<double> (i) - 5000.0) / 1000.0;
        const float v = table[i];
        // The root lies within half a float step on either side of the stored value.
        const double below = 0.5 * (static_cast<double> (v) + std::nextafter (v, -1.0f));
        const double above = 0.5 * (static_cast<double> (v) + std::nextafter (v, 1.0f));
        ASSERT_LE (residual (below, x), 1e-12) << "entry " << i;
        ASSERT_GE (residual (above, x), -1e-12) << "entry " << i;
    }
}

TEST (SoftClipTable, CheckValuesSymmetryAndShape)
{
    const auto& table = SoftClipTable::get();

    struct Check { std::size_t index; float value; };
    const Check checks[] = { { 0, -0.16073039f }, { 6000, 0.11651680f }, { 9500, 0.15791181f }, { 10000, 0.16073039f } };
    for (const auto& c : checks)
        EXPECT_NEAR (table[c.index], c.value, 2e-8f) << "entry " << c.index;

    EXPECT_EQ (table[5000], 0.0f);
    EXPECT_FALSE (std::signbit (table[5000]));
    for (std::size_t i = 0; i < 5000; ++i)
    {
        // Entries i and 10000 − i sit at x and −x, so the curve must be odd.
        ASSERT_EQ (table[i], -table[10000 - i]) << "entry " << i;
        ASSERT_LT (table[i], table[i + 1]) << "entry " << i;
    }

    // A central difference over 2 × 0.001; the residual's derivative at zero is 1 + 0.02/0.026, so
    // the curve's slope there is its reciprocal.
    const double slopeAtZero = (table[5001] - table[4999]) / 0.002;
    EXPECT_NEAR (slopeAtZero, 1.0 / (1.0 + 0.02 / 0.026), 1e-4);
}

// The overdrive's read of the curve: exact on the grid, a close cubic between, the ends beyond ±4.5.
TEST (SoftClipTable, OverdriveReadFollowsTheCurve)
{
    const auto& table = SoftClipTable::get();

    // Grid points from x = −4.5 to 4.5 in steps of 0.25 must match the table exactly.
    for (int i = 500; i <= 9500; i += 250)
        EXPECT_EQ (ZDistortion::clipCurve (static_cast<float> (i - 5000) / 1000.0f), table[static_cast<std::size_t> (i)]) << i;

    // The 0.0371 step keeps most samples off the 0.001 grid, testing the interpolation.
    for (double x = -4.4995; x < 4.5; x += 0.0371)
        EXPECT_NEAR (ZDistortion::clipCurve (static_cast<float> (x)), curveByBisection (x), 2e-6) << x;

    const float inf = std::numeric_limits<float>::infinity();
    struct Limit { float input; float expected; };
    // Inputs past ±4.5, including infinities, clamp to entries 9500 and 500, and NaN reads as 0.
    const Limit limits[] = { { 4.5f, table[9500] }, { 4.6f, table[9500] }, { 1e30f, table[9500] }, { inf, table[9500] },
                             { -4.5f, table[500] }, { -77.0f, table[500] }, { -inf, table[500] },
                             { std::numeric_limits<float>::quiet_NaN(), 0.0f } };
    for (const auto& l : limits)
        EXPECT_EQ (ZDistortion::clipCurve (l.input), l.expected) << l.input;
    EXPECT_NEAR (table[9500], 0.15791181f, 2e-8f);
}

} // namespace
