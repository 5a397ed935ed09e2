/*
 * Tests the stereo delay against an independent double-precision model of its wet filter, a 12 kHz
 * low-pass followed by a 150 Hz high-pass, comparing output frame by frame after an impulse. The
 * fixture owns the delay through a unique_ptr so a case can swap in a fresh one. Cases cover how a
 * time in seconds becomes a whole-frame length, feedback, zero, negative and oversized times, and
 * the line bound at high rates. Others cover the mix glide after prepare, silence before prepare,
 * and stability at low sample rates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/dsp/ZStereoDelay.h"

namespace
{
// The wet path as an independent double-precision model: a 12 kHz low-pass then a 150 Hz high-pass, q 1/sqrt 2.
std::vector<double> wetPathImpulseResponse (double sampleRate, std::size_t length)
{
    // Coefficients are normalised by a0; x1, x2, y1 and y2 hold the last two inputs and outputs of
    // a direct-form biquad.
    struct Section { double b0, b1, b2, a1, a2; double x1 = 0, x2 = 0, y1 = 0, y2 = 0; };
    const auto make = [sampleRate] (bool highPass, double f)
    {
        const double w = 2.0 * 3.14159265358979323846 * f / sampleRate;
        // Q is sqrt(0.5), so alpha is sin(w) / (2Q).
        const double alpha = std::sin (w) / (2.0 * std::sqrt (0.5));
        const double c = std::cos (w);
        const double a0 = 1.0 + alpha;
        // Low-pass b0 is (1 - cos w)/2 and high-pass (1 + cos w)/2; b1 is twice b0, negated for
        // the high-pass, and b2 equals b0.
        const double b0 = (highPass ? 1.0 + c : 1.0 - c) / 2.0;
        return Section { b0 / a0, (highPass ? -2.0 : 2.0) * b0 / a0, b0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    };
    Section sections[] { make (false, 12000.0), make (true, 150.0) };

    std::vector<double> out (length);
    for (std::size_t n = 0; n < length; ++n)
    {
        // A unit impulse at frame 0, silence after.
        double x = n == 0 ? 1.0 : 0.0;
        // The low-pass output feeds the high-pass in series.
        for (auto& s : sections)
        {
            const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
            s.x2 = s.x1; s.x1 = x; s.y2 = s.y1; s.y1 = y;
            x = y;
        }
        out[n] = x;
    }
    return out;
}

struct DelayFixture : ::testing::Test
{
    std::unique_ptr<ZStereoDelay> delay = std::make_unique<ZStereoDelay>();
};
} // namespace

using ZStereoDelayTest = DelayFixture;

TEST_F (ZStereoDelayTest, ImpulseComesOutFilteredAfterExactlyTheLength)
{
    struct Case { float seconds; double sampleRate; int length; };
    // Lengths are seconds times rate with the fraction dropped: 1.5 frames gives 1, 100.5 gives
    // 100, and 0.01 s at 96 kHz gives 960.
    const Case cases[] { { 1.5f / 48000.0f, 48000, 1 }, { 100.5f / 48000.0f, 48000, 100 }, { 0.5f, 48000, 24000 },
                         { 0.01f, 96000, 960 } };

    for (const auto& c : cases)
    {
        delay->prepare (c.sampleRate);
        delay->setFeedback (0.0f);
        delay->setDelayTimeLeft (c.seconds, static_cast<float> (c.sampleRate));
        delay->setDelayTimeRight (c.seconds, static_cast<float> (c.sampleRate));
        ASSERT_EQ (delay->getLengthLeft(), c.length);

        const auto reference = wetPathImpulseResponse (c.sampleRate, 2000);
        for (int n = 0; n < c.length + 2000; ++n)
        {
            // The right input is -0.5 times the left, so the right output must be -0.5 times the
            // left's, showing both channels filter alike.
            delay->process (n == 0 ? 1.0f : 0.0f, n == 0 ? -0.5f : 0.0f);
            // Nothing comes out before the length has passed, and no dry input shows with the mix
            // as constructed; after that the output is the model's response shifted by the length.
            const double expected = n < c.length ? 0.0 : reference[static_cast<std::size_t> (n - c.length)];
            ASSERT_NEAR (delay->getOutLeft(), expected, 1e-5) << "length " << c.length << " frame " << n;
            ASSERT_NEAR (delay->getOutRight(), -0.5 * expected, 1e-5) << "length " << c.length << " frame " << n;
        }
    }
}

TEST_F (ZStereoDelayTest, FeedbackRecirculatesTheUnfilteredSignal)
{
    const double sampleRate = 48000.0;
    delay->prepare (sampleRate);
    delay->setFeedback (0.5f);
    delay->setDelayTimeLeft (100.5f / 48000.0f, 48000.0f);
    ASSERT_EQ (delay->getLengthLeft(), 100);

    const auto h = wetPathImpulseResponse (sampleRate, 1000);
    for (int n = 0; n < 1000; ++n)
    {
        delay->process (n == 0 ? 1.0f : 0.0f, 0.0f);
        double expected = 0.0;
        // The k-th echo arrives at k × 100 frames scaled by 0.5^(k-1), each a single pass of the
        // filter response rather than the response compounded per trip, so the filter sits outside
        // the feedback loop.
        for (int k = 1; k * 100 <= n; ++k)
            expected += std::pow (0.5, k - 1) * h[static_cast<std::size_t> (n - k * 100)];
        ASSERT_NEAR (delay->getOutLeft(), expected, 1e-5) << n;
    }
}

TEST_F (ZStereoDelayTest, LengthZeroOrNegativeActsAsOneFrame)
{
    for (float seconds : { 0.0f, -0.25f, -std::numeric_limits<float>::infinity() })
    {
        // A fresh delay per case, so no earlier state or length carries over.
        delay = std::make_unique<ZStereoDelay>();
        delay->prepare (48000.0);
        delay->setDelayTimeLeft (seconds, 48000.0f);
        delay->setFeedback (0.0f);
        delay->setMix (1.0f);
        const auto h = wetPathImpulseResponse (48000.0, 50);
        for (int n = 0; n < 50; ++n)
        {
            delay->process (n == 0 ? 1.0f : 0.0f, 0.0f);
            // Frame 0 is silent and the response starts one frame later, so each of these times
            // gives length 1.
            ASSERT_NEAR (delay->getOutLeft(), n == 0 ? 0.0 : h[static_cast<std::size_t> (n - 1)], 1e-5) << seconds << " " << n;
        }
    }
}

TEST_F (ZStereoDelayTest, TimesAboveEightSecondsAreIgnored)
{
    struct Case { float seconds; float sampleRate; bool accepted; int length; };
    // 8.0 s is accepted and 8.01 s rejected; 8 s at 384 kHz would be 3,072,000 frames and is cut
    // to the line size.
    const Case cases[] {
        { 8.0f, 48000.0f, true, 384000 },
        { 8.5f, 48000.0f, false, 0 },
        { 8.01f, 48000.0f, false, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 48000.0f, false, 0 },
        { 2.5f, 44100.0f, true, 110250 },
        { 8.0f, 384000.0f, true, ZStereoDelay::lineSize }, // bounded by the line
    };

    for (const auto& c : cases)
    {
        // Each case starts from 0.25 s, 12000 frames at 48 kHz, which a rejected time must leave
        // in place along with the stored time.
        delay->setDelayTimeLeft (0.25f, 48000.0f);
        delay->setDelayTimeLeft (c.seconds, c.sampleRate);
        EXPECT_EQ (delay->getLengthLeft(), c.accepted ? c.length : 12000) << c.seconds;
        EXPECT_EQ (delay->getTimeLeft(), c.accepted ? c.seconds : 0.25f) << c.seconds;
    }
}

TEST_F (ZStereoDelayTest, LongestLengthAtAHighRateStaysInsideTheLine)
{
    delay->prepare (384000.0);
    delay->setDelayTimeLeft (8.0f, 384000.0f);
    delay->setDelayTimeRight (8.0f, 384000.0f);
    delay->setFeedback (0.0f);
    const int length = delay->getLengthLeft();
    ASSERT_LE (length, ZStereoDelay::lineSize);

    // n runs to length inclusive, length + 1 frames, so the returning impulse meets only the
    // model's first output sample.
    for (int n = 0; n <= length; ++n)
        delay->process (n == 0 ? 1.0f : 0.0f, 0.0f);

    // The impulse went round the whole line and came back in the last frame.
    EXPECT_NEAR (delay->getOutLeft(), wetPathImpulseResponse (384000.0, 1)[0], 1e-6);
}

TEST_F (ZStereoDelayTest, SettledDryMixGivesTheInputExactly)
{
    delay->prepare (48000.0);
    delay->setMix (0.0f);
    delay->setFeedback (0.7f);
    delay->setDelayTimeLeft (0.001f, 48000.0f);
    delay->setDelayTimeRight (0.002f, 48000.0f);

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int n = 0; n < 2000; ++n)
    {
        const float l = noise (random), r = noise (random);
        delay->process (l, r);
        // 480 frames is 10 ms at 48 kHz, after which the mix has settled at dry; from then on the
        // output equals the input bit for bit even though feedback 0.7 keeps the line full.
        if (n >= 480)
        {
            ASSERT_EQ (delay->getOutLeft(), l);
            ASSERT_EQ (delay->getOutRight(), r);
        }
    }
}

TEST_F (ZStereoDelayTest, MixGlidesOverTenMillisecondsAfterPrepare)
{
    struct Case { double sampleRate; int steps; };
    for (const auto& c : { Case { 44100, 441 }, Case { 48000, 480 }, Case { 96000, 960 } })
    {
        delay->prepare (c.sampleRate);
        delay->setMix (0.0f);
        // The glide lasts 10 ms of frames, 441 at 44.1 kHz: it is still on after steps - 1 frames
        // and over after the next one.
        for (int n = 0; n < c.steps - 1; ++n)
            delay->process (0.0f, 0.0f);
        EXPECT_TRUE (delay->isMixGliding()) << c.sampleRate;
        delay->process (0.0f, 0.0f);
        EXPECT_FALSE (delay->isMixGliding()) << c.sampleRate;
        delay->setMix (1.0f);
    }
}

TEST_F (ZStereoDelayTest, WetPathIsSilentBeforePrepare)
{
    // No prepare call: even with an impulse and 0.9 feedback, the left output stays exactly zero
    // after frame 0.
    delay->setDelayTimeLeft (10.0f / 44100.0f, 44100.0f);
    delay->setFeedback (0.9f);
    for (int n = 0; n < 2000; ++n)
    {
        delay->process (n == 0 ? 1.0f : 0.0f, 0.0f);
        if (n > 0)
        {
            ASSERT_EQ (delay->getOutLeft(), 0.0f) << n;
        }
    }
}

TEST_F (ZStereoDelayTest, LowSampleRatesKeepTheWetPathFinite)
{
    for (double sampleRate : { 22050.0, 16000.0, 8000.0, 1000.0 })
    {
        // At 1000 Hz the Nyquist limit is 500 Hz, far below the model's 12 kHz low-pass, and 0.01
        // s is 10 frames.
        delay->prepare (sampleRate);
        delay->setFeedback (0.5f);
        delay->setDelayTimeLeft (0.01f, static_cast<float> (sampleRate));
        delay->setDelayTimeRight (0.013f, static_cast<float> (sampleRate));
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        float peak = 0.0f;
        for (int n = 0; n < 10 * static_cast<int> (sampleRate); ++n)
        {
            delay->process (noise (random), noise (random));
            peak = std::max ({ peak, std::abs (delay->getOutLeft()), std::abs (delay->getOutRight()) });
        }
        // Ten seconds of full-scale noise with feedback 0.5 must keep the output peak under 10.
        EXPECT_LT (peak, 10.0f) << sampleRate;
    }
}
