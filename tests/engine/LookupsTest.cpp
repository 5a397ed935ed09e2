/*
 * Tests ZInstrument's lookup conversions semitonesToRatio, decibelsToGain and velocityCurveValue,
 * and the free function applyPanLaw. Inside their table ranges (±24 semitones, -60 to 0 dB), the
 * conversions truncate toward zero to whole cents or hundredths of a decibel. They then equal the
 * power formula at that step. Outside those ranges they equal the plain power formula.
 * ratioOfCents and gainOfHundredths compute the table values independently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/GainLimits.h"
#include "engine/PanLaw.h"
#include "engine/ZInstrument.h"

namespace
{
float ratioOfCents (int cents) { return std::pow (2.0f, static_cast<float> (cents) / 1200.0f); }
// A hundredth of a decibel gives 10^(h / 100 / 20), which is 10^(h / 2000).
float gainOfHundredths (int hundredths) { return std::pow (10.0f, static_cast<float> (hundredths) / 2000.0f); }
} // namespace

TEST (Lookups, SemitonesToRatioTruncatesToWholeCentsInsideTwoOctaves)
{
    struct Case { float semitones; int expectedCents; };
    // 0.019 semitones is 1.9 cents, which truncates to 1, and -1.9 cents truncates to -1.
    // 1.9997559 semitones is 199.98 cents, which truncates to 199.
    const Case inTable[] = {
        { 0.0f, 0 }, { 12.0f, 1200 }, { -12.0f, -1200 },
        { 0.019f, 1 }, { -0.019f, -1 },            // toward zero on both sides
        { 0.29f, 29 },                             // the single-precision product is exactly 29
        { 23.99f, 2399 }, { 24.0f, 2400 }, { -24.0f, -2400 },
        { 1.9997559f, 199 },                       // pitch bend 16383 with range 2
    };
    for (const auto& c : inTable)
        EXPECT_EQ (ZInstrument::semitonesToRatio (c.semitones), ratioOfCents (c.expectedCents)) << c.semitones;

    EXPECT_EQ (ZInstrument::semitonesToRatio (12.0f), 2.0f);
    EXPECT_EQ (ZInstrument::semitonesToRatio (-12.0f), 0.5f);

    // Just past ±24 semitones the value comes from pow with no truncation.
    const float outside[] = { 25.0f, -25.0f, 24.01f, -24.01f, 100.0f };
    for (float s : outside)
        EXPECT_EQ (ZInstrument::semitonesToRatio (s), std::pow (2.0f, s / 12.0f)) << s;

    // A NaN input comes back as NaN.
    EXPECT_TRUE (std::isnan (ZInstrument::semitonesToRatio (std::numeric_limits<float>::quiet_NaN())));
}

TEST (Lookups, DecibelsToGainTruncatesToHundredthsBetweenMinusSixtyAndZero)
{
    struct Case { float decibels; int expectedHundredths; };
    // -29.76378 dB is -2976.378 hundredths, which truncates toward zero to -2976.
    const Case inTable[] = {
        { -60.0f, -6000 }, { 0.0f, 0 }, { -6.0f, -600 }, { -20.0f, -2000 },
        { -0.005f, 0 }, { -59.999f, -5999 }, { -29.76378f, -2976 },
    };
    for (const auto& c : inTable)
        EXPECT_EQ (ZInstrument::decibelsToGain (c.decibels), gainOfHundredths (c.expectedHundredths)) << c.decibels;

    EXPECT_EQ (ZInstrument::decibelsToGain (0.0f), 1.0f);
    EXPECT_NEAR (ZInstrument::decibelsToGain (-60.0f), 0.001f, 1e-9f);

    // Positive decibels and anything below -60 dB fall outside the table.
    const float outside[] = { 0.5f, 0.001f, -60.01f, -100.0f, 6.0f };
    for (float d : outside)
        EXPECT_EQ (ZInstrument::decibelsToGain (d), std::pow (10.0f, d / 20.0f)) << d;
}

TEST (Lookups, VelocityCurvesPickTheirRowsAndStayInsideThem)
{
    // Curve 0 "Normal" (n / 300), 2 "Strong" (v / 127), everything else "Weak".
    EXPECT_FLOAT_EQ (ZInstrument::velocityCurveValue (0, 0), 0.01f);
    EXPECT_FLOAT_EQ (ZInstrument::velocityCurveValue (0, 64), 226.0f / 300.0f);
    EXPECT_FLOAT_EQ (ZInstrument::velocityCurveValue (0, 127), 1.0f);
    EXPECT_FLOAT_EQ (ZInstrument::velocityCurveValue (2, 64), 64.0f / 127.0f);
    EXPECT_EQ (ZInstrument::velocityCurveValue (2, 127), 1.0f);
    EXPECT_EQ (ZInstrument::velocityCurveValue (1, 0), 0.0f);
    EXPECT_NEAR (ZInstrument::velocityCurveValue (1, 1), 0.000122f, 1e-6f);
    EXPECT_NEAR (ZInstrument::velocityCurveValue (1, 64), 0.138532f, 1e-6f);
    EXPECT_EQ (ZInstrument::velocityCurveValue (1, 127), 1.0f);

    // Curve numbers other than 0 and 2, negatives included, read the Weak row.
    for (int curve : { -1, 3, 7, 1000 })
        for (int v : { 0, 1, 64, 127 })
            EXPECT_EQ (ZInstrument::velocityCurveValue (curve, static_cast<std::uint8_t> (v)),
                       ZInstrument::velocityCurveValue (1, static_cast<std::uint8_t> (v)));

    // Every row rises with the velocity; a byte above 127 reads the last entry of the row.
    for (int curve : { 0, 1, 2 })
    {
        for (int v = 1; v < 128; ++v)
            EXPECT_GE (ZInstrument::velocityCurveValue (curve, static_cast<std::uint8_t> (v)),
                       ZInstrument::velocityCurveValue (curve, static_cast<std::uint8_t> (v - 1)));
        // Velocity bytes above 127 clamp to the row's last entry.
        for (int v : { 128, 200, 255 })
            EXPECT_EQ (ZInstrument::velocityCurveValue (curve, static_cast<std::uint8_t> (v)),
                       ZInstrument::velocityCurveValue (curve, 127));
    }
}

TEST (Lookups, PanLaw)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float pan; float left; float right; };
    // The side opposite the pan is scaled by 1 - |pan| and the other side is set to 1, so -0.5
    // gives right 0.5. The results are capped at maximumGain.
    const Case cases[] = {
        { -1.0f, 1.0f, 0.0f }, { -0.5f, 1.0f, 0.5f }, { 0.0f, 1.0f, 1.0f }, { 0.25f, 0.75f, 1.0f },
        { 0.5f, 0.5f, 1.0f }, { 1.0f, 0.0f, 1.0f },
        { -3.0f, 1.0f, 2.0f }, { 3.0f, 2.0f, 1.0f },   // beyond the range: the absolute values, as defined
        { 1.0e30f, maximumGain, 1.0f }, { -std::numeric_limits<float>::max(), 1.0f, maximumGain }, // up to the bound
        { nan, 0.3f, 0.7f }, { inf, 0.3f, 0.7f }, { -inf, 0.3f, 0.7f }, // not finite: both gains unchanged
    };
    for (const auto& c : cases)
    {
        // Starting gains other than 1 show that finite pans overwrite both gains, while non-finite
        // pans leave them as they were.
        float left = 0.3f, right = 0.7f;
        applyPanLaw (c.pan, left, right);
        EXPECT_EQ (left, c.left) << c.pan;
        EXPECT_EQ (right, c.right) << c.pan;
    }
}
