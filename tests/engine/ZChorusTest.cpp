/*
 * Tests ZChorus, a stereo pair of modulated delay lines, through its outputs and getters. The
 * areas checked are line sizes from prepare, the zero-depth impulse response against an ideal
 * cross-fed pair, the sweep range and LFO rates, and an exact dry mix. Further tests cover how
 * prepare treats rates and the write index, the interpolated reads of ZChorusDelayLine, and
 * bounded output under absurd parameters. Parameter changes reach the chorus through ramps, so
 * most tests call settle before measuring.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/dsp/ZChorus.h"

namespace
{
// Settles the chorus's ramps on new targets by running silence through it.
void settle (ZChorus& chorus)
{
    // rampSteps silent frames are enough for every ramp to reach its target.
    for (int n = 0; n < ZChorus::rampSteps; ++n)
    {
        float l = 0.0f, r = 0.0f;
        chorus.process (l, r);
    }
}

// Reads an ideal line (no circular buffer) at a fractional delay, as linear interpolation between neighbours.
double readIdeal (const std::vector<double>& line, int n, double delay)
{
    // For example, n = 200 and delay 100.002 give position 99.998: i = 99, f = 0.998, so the read
    // lies almost entirely on line[100].
    const double position = n - delay;
    const int i = static_cast<int> (std::floor (position));
    const double f = position - i;
    // Indices before the start or past the end read 0, as a zeroed buffer would.
    const auto at = [&line] (int k) { return k >= 0 && k < static_cast<int> (line.size()) ? line[static_cast<std::size_t> (k)] : 0.0; };
    return at (i) + (at (i + 1) - at (i)) * f;
}
} // namespace

TEST (ZChorus, LinesHoldATenthOfASecond)
{
    struct Case { float sampleRate; int size; };
    // A tenth of a second gives 4,410 samples at 44.1 kHz; a zero, negative or NaN rate must still
    // give a one-sample line.
    const Case cases[] { { 44100.0f, 4410 }, { 48000.0f, 4800 }, { 96000.0f, 9600 }, { 0.0f, 1 }, { -5.0f, 1 },
                         { std::numeric_limits<float>::quiet_NaN(), 1 } };

    for (const auto& c : cases)
    {
        ZChorus chorus;
        chorus.prepare (c.sampleRate);
        EXPECT_EQ (chorus.getLineLeft().getSize(), c.size) << c.sampleRate;
        EXPECT_EQ (chorus.getLineRight().getSize(), c.size) << c.sampleRate;
    }
}

TEST (ZChorus, ImpulseResponseAtZeroDepthMatchesAnIdealCrossFedPair)
{
    ZChorus chorus;
    chorus.prepare (44100.0f);
    // Zero depth holds the delays constant, and mix 1 makes the output entirely wet, so it can be
    // compared with the ideal model's wet signals.
    chorus.setDepth (0.0f);
    chorus.setMix (1.0f);
    settle (chorus);

    // Delays of 100.002 and 110.0015 samples, each line fed with the other's output at 0.45.
    const double delayLeft = 100.002, delayRight = 110.0015;
    const int frames = 12000; // goes round the 4,410-sample lines more than twice
    std::vector<double> lineLeft (frames), lineRight (frames);

    for (int n = 0; n < frames; ++n)
    {
        // An impulse on the left at frame 0 and -0.5 on the right at frame 3, so the two lines
        // carry distinguishable signals.
        const double inLeft = n == 0 ? 1.0 : 0.0, inRight = n == 3 ? -0.5 : 0.0;
        const double wetLeft = readIdeal (lineLeft, n, delayLeft);
        const double wetRight = readIdeal (lineRight, n, delayRight);
        // Each ideal line stores its own input plus 0.45 of the other side's wet output, the
        // cross-feed being checked.
        lineLeft[static_cast<std::size_t> (n)] = inLeft + 0.45 * wetRight;
        lineRight[static_cast<std::size_t> (n)] = inRight + 0.45 * wetLeft;

        float left = static_cast<float> (inLeft), right = static_cast<float> (inRight);
        chorus.process (left, right);
        // ASSERT stops at the first frame that diverges, and the message reports which frame it
        // was.
        ASSERT_NEAR (left, wetLeft, 2e-3) << n;
        ASSERT_NEAR (right, wetRight, 2e-3) << n;
    }

    EXPECT_NEAR (chorus.getDelayLeft(), delayLeft, 1e-4);
    EXPECT_NEAR (chorus.getDelayRight(), delayRight, 1e-4);
}

TEST (ZChorus, ModulationSweepsTheDelaysAtTheLfoRates)
{
    const float sampleRate = 48000.0f;
    ZChorus chorus;
    chorus.prepare (sampleRate);
    chorus.setRates (2.0f, 2.4f);
    chorus.setDepth (0.5f);
    settle (chorus);

    // Over one period of the left LFO the left delay spans centre*200 + [0.01, 2.01]*50 and the right one
    // centre*220 + the same, at 1.2 times the rate.
    const int period = static_cast<int> (sampleRate / 2.0f);
    float minLeft = 1e9f, maxLeft = -1e9f, minRight = 1e9f, maxRight = -1e9f;
    // The midpoint of each sweep, 150.5 on the left; crossing it upwards marks one LFO cycle.
    const float midLeft = 100.0f + 1.01f * 50.0f, midRight = 110.0f + 1.01f * 50.0f;
    int leftRises = 0, rightRises = 0;
    // Starting at the midpoint means the first frame cannot count as a rise.
    float previousLeft = midLeft, previousRight = midRight;

    for (int n = 0; n < 5 * period; ++n)
    {
        float l = 0.0f, r = 0.0f;
        chorus.process (l, r);
        const float dl = chorus.getDelayLeft(), dr = chorus.getDelayRight();
        minLeft = std::min (minLeft, dl);
        maxLeft = std::max (maxLeft, dl);
        minRight = std::min (minRight, dr);
        maxRight = std::max (maxRight, dr);
        // Counts upward crossings of the midpoint: five left periods give 5 rises, and the right
        // LFO at 2.4 Hz gives 2.4 × 2.5 s = 6.
        leftRises += previousLeft < midLeft && dl >= midLeft ? 1 : 0;
        rightRises += previousRight < midRight && dr >= midRight ? 1 : 0;
        previousLeft = dl;
        previousRight = dr;
    }

    // 100 + 0.01 × 50 = 100.5 and 100 + 2.01 × 50 = 200.5.
    EXPECT_NEAR (minLeft, 100.5, 0.01);
    EXPECT_NEAR (maxLeft, 200.5, 0.01);
    EXPECT_NEAR (minRight, 110.5, 0.01);
    EXPECT_NEAR (maxRight, 210.5, 0.01);
    EXPECT_EQ (leftRises, 5);
    EXPECT_EQ (rightRises, 6);
}

// Even at full depth, a settled zero mix must return every sample bit for bit.
TEST (ZChorus, SettledDryMixGivesTheInputExactly)
{
    ZChorus chorus;
    chorus.prepare (48000.0f);
    chorus.setMix (0.0f);
    chorus.setDepth (1.0f);
    settle (chorus);

    std::mt19937 random (9);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int n = 0; n < 5000; ++n)
    {
        const float l = noise (random), r = noise (random);
        float left = l, right = r;
        chorus.process (left, right);
        ASSERT_EQ (left, l);
        ASSERT_EQ (right, r);
    }
}

// After 9,000 frames at 96 kHz, the write index sits at 9,000, within the 9,600-sample line.
TEST (ZChorus, PrepareResetsRatesAndReducesTheWritePosition)
{
    ZChorus chorus;
    chorus.prepare (96000.0f);
    chorus.setRates (3.0f, 3.6f);
    for (int n = 0; n < 9000; ++n)
    {
        float l = 0.1f, r = 0.1f;
        chorus.process (l, r);
    }
    ASSERT_EQ (chorus.getLineLeft().getWriteIndex(), 9000);

    // prepare must restore the LFO rates to 0.7 and 0.9 Hz but keep the write index at 9,000, past
    // the new 4,410-sample size.
    chorus.prepare (44100.0f);
    EXPECT_EQ (chorus.getLfoLeft().getFrequency(), 0.7f);
    EXPECT_EQ (chorus.getLfoRight().getFrequency(), 0.9f);
    EXPECT_EQ (chorus.getLineLeft().getWriteIndex(), 9000);

    float l = 0.25f, r = -0.25f;
    chorus.process (l, r);
    // The first frame after prepare brings the index back into range: 9,000 mod 4,410 = 180 is
    // written, and the index moves to 181.
    EXPECT_EQ (chorus.getLineLeft().getWriteIndex(), 9000 % 4410 + 1);
    EXPECT_EQ (chorus.getLineLeft().sampleAt (9000 % 4410), 0.25f);
    EXPECT_EQ (chorus.getLineRight().sampleAt (9000 % 4410), -0.25f);
}

TEST (ZChorusDelayLine, ReadsWholeDelaysExactlyAndWrapsAroundTheBuffer)
{
    ZChorusDelayLine line;
    // An eight-sample line written thirteen times holds 6 to 13, with 13 at a delay of 1.
    line.resize (8);
    for (int n = 1; n <= 13; ++n)
        line.write (static_cast<float> (n)); // the last eight written: 6 .. 13

    struct Case { float delay; float expected; };
    // Delays wrap modulo the size: 9 and 17 read like 1, -1 like 7 (value 7), and -2.5 like 5.5,
    // halfway between 9 and 8.
    const Case cases[] {
        { 1.0f, 13.0f }, { 3.0f, 11.0f }, { 8.0f, 6.0f },
        { 9.0f, 13.0f },          // beyond the buffer: wraps
        { 17.0f, 13.0f },
        { 2.5f, 11.5f },
        { -1.0f, 7.0f },          // ahead of the write position: the oldest samples
        { -2.5f, 8.5f },          // between the last index and the first: towards data[0]
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (line.readInterpolated (c.delay), c.expected) << c.delay;
}

// Each case must finish 20,000 frames with the output staying bounded (|l| + |r| < 20).
TEST (ZChorus, AbsurdParametersNeitherHangNorLeaveTheBuffer)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float rate; float depth; };
    const Case cases[] { { inf, 0.5f }, { -inf, 0.5f }, { nan, 0.5f }, { 1.0e12f, 0.5f }, { -300.0f, 0.5f },
                         { 1.0f, inf }, { 1.0f, nan }, { 1.0f, 1.0e9f }, { 1.0f, -1.0e9f }, { 3.0e38f, 3.0e38f } };

    for (const auto& c : cases)
    {
        ZChorus chorus;
        chorus.prepare (48000.0f);
        chorus.setRates (c.rate, c.rate);
        chorus.setDepth (c.depth);
        chorus.setMix (1.0f);
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int n = 0; n < 20000; ++n)
        {
            float l = noise (random), r = noise (random);
            chorus.process (l, r);
            ASSERT_LT (std::abs (l) + std::abs (r), 20.0f) << c.rate << " " << c.depth << " " << n;
        }
    }
}
