/*
 * Checks VoiceEnvelope's one-pole stages against closed-form frame counts. rateForMilliseconds
 * turns a time into a per-frame coefficient, and framesToCross predicts how many steps toward a
 * target a level needs to pass a threshold. framesUntilSilent then counts advance calls until the
 * envelope reports it has finished. Release is set up by hand through releasingFrom, which writes
 * level and the releasing flag directly. The cases cover normal and fast release, a zero release
 * rate, attack then decay to sustain, and a level held when no decay rate is given.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/VoiceEnvelope.h"

namespace
{
// The time constant is ms worth of frames. For 100 ms at 44100 Hz that is 4410 frames, giving rate
// = 1 - exp(-1/4410), about 0.000227.
float rateForMilliseconds (double ms, double sampleRate)
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (ms * sampleRate / 1000.0)));
}

// Frames a one-pole step toward `target` at `rate` needs to get from `from` across `threshold`.
double framesToCross (double from, double target, double threshold, double rate)
{
    // Each step keeps (1 - rate) of the distance to the target, so after n steps the distance is
    // (from - target)(1 - rate)^n. Solving for the threshold and rounding up gives the first frame
    // at or past it.
    return std::ceil (std::log ((threshold - target) / (from - target)) / std::log (1.0 - rate));
}

// Returns the 1-based frame on which advance first returns false. It returns -1 after ten million
// frames, so an envelope that never ends fails the comparison instead of hanging the test.
int framesUntilSilent (VoiceEnvelope& envelope, const EnvelopeRates& rates, bool fast)
{
    for (int frame = 1; frame <= 10'000'000; ++frame)
        if (! envelope.advance (rates, fast))
            return frame;
    return -1;
}

VoiceEnvelope releasingFrom (float level)
{
    VoiceEnvelope envelope;
    envelope.level = level;
    envelope.releasing = true;
    return envelope;
}
} // namespace

TEST (VoiceEnvelope, ReleaseLastsItsTimeFromFullLevel)
{
    struct Case
    {
        double ms, sampleRate;
    };
    const Case cases[] = { { 100.0, 44100.0 }, { 10.0, 48000.0 }, { 500.0, 96000.0 }, { 1.0, 44100.0 } };

    for (const auto& c : cases)
    {
        const float rate = rateForMilliseconds (c.ms, c.sampleRate);
        EnvelopeRates rates;
        rates.releaseRate = rate;
        auto envelope = releasingFrom (1.0f);
        const int frames = framesUntilSilent (envelope, rates, false);

        // Release aims at releaseTarget, not at zero, so it reaches zero in finite time. The count
        // must match the formula within one frame and the nominal release length within 1% plus
        // one frame.
        const double expected = framesToCross (1.0, VoiceEnvelope::releaseTarget, 0.0, rate);
        EXPECT_NEAR (frames, expected, 1.0) << c.ms << " ms";
        EXPECT_NEAR (frames, c.ms * c.sampleRate / 1000.0, 0.01 * c.ms * c.sampleRate / 1000.0 + 1.0) << c.ms << " ms";
        // Finishing means the level has reached or passed zero.
        EXPECT_LE (envelope.level, 0.0f);
    }
}

TEST (VoiceEnvelope, FastReleaseIgnoresTheZoneRate)
{
    // fastReleaseRate is fixed, and from full level it must reach zero on frame 44. The loop then
    // shows the zone's own release time changes nothing when fast is set.
    const double expected = framesToCross (1.0, VoiceEnvelope::releaseTarget, 0.0, VoiceEnvelope::fastReleaseRate);
    ASSERT_EQ (expected, 44.0);

    for (float zoneMs : { 1.0f, 100.0f, 5000.0f })
    {
        EnvelopeRates rates;
        rates.releaseRate = rateForMilliseconds (zoneMs, 44100.0);
        auto envelope = releasingFrom (1.0f);
        EXPECT_NEAR (framesUntilSilent (envelope, rates, true), expected, 1.0) << zoneMs;
    }
}

// A zero rate means instant, not never: the first advance ends the envelope, with or without fast.
TEST (VoiceEnvelope, ZeroReleaseRateSilencesAtOnceEvenWhenFast)
{
    for (bool fast : { false, true })
    {
        EnvelopeRates rates;
        rates.releaseRate = 0.0f;
        auto envelope = releasingFrom (0.8f);
        EXPECT_FALSE (envelope.advance (rates, fast));
        EXPECT_LE (envelope.level, 0.0f);
    }
}

TEST (VoiceEnvelope, AttackReachesFullLevelThenDecaysToSustain)
{
    struct Case
    {
        double attackMs, decayMs;
        float sustainLevel;
    };
    const Case cases[] = { { 0.0, 0.0, 1.0f }, { 10.0, 50.0, 0.5f }, { 200.0, 1.0, 0.1f }, { 5.0, 0.0, 1.0f } };
    const double sampleRate = 44100.0;

    for (const auto& c : cases)
    {
        EnvelopeRates rates;
        // A zero-length attack is given as rate 1, which the expected count treats as one frame. A
        // zero-length decay is given as rate 0, and every such case sustains at 1.0, where attack
        // ends.
        rates.attackRate = c.attackMs > 0.0 ? rateForMilliseconds (c.attackMs, sampleRate) : 1.0f;
        rates.decayRate = c.decayMs > 0.0 ? rateForMilliseconds (c.decayMs, sampleRate) : 0.0f;
        rates.sustainLevel = c.sustainLevel;

        VoiceEnvelope envelope;
        envelope.startAttack();
        int attackFrames = 0;
        float previous = envelope.level;
        // Attack must rise strictly on every frame and must never report the envelope finished.
        while (envelope.attacking)
        {
            ASSERT_TRUE (envelope.advance (rates, false));
            ASSERT_GT (envelope.level, previous);
            previous = envelope.level;
            ++attackFrames;
        }
        // Attack must stop at exactly 1.0, not overshoot toward attackTarget.
        EXPECT_EQ (envelope.level, 1.0f);
        const double expected = c.attackMs > 0.0 ? framesToCross (0.0, VoiceEnvelope::attackTarget, 1.0, rates.attackRate) : 1.0;
        EXPECT_NEAR (attackFrames, expected, 1.0) << c.attackMs;

        // Runs 200 times the decay length in frames plus one, e.g. 10 ms gives (441 + 1) * 200
        // frames. That is long enough for the decay to settle within 1e-4 of sustain.
        for (int frame = 0; frame < 200 * static_cast<int> (c.decayMs * sampleRate / 1000.0 + 1.0); ++frame)
            ASSERT_TRUE (envelope.advance (rates, false));
        EXPECT_NEAR (envelope.level, c.sustainLevel, 1.0e-4) << c.decayMs;
    }
}

// Only sustainLevel is set; with the other rates at their defaults, 1000 frames must keep the
// envelope running and leave 0.7 unchanged.
TEST (VoiceEnvelope, NoDecayRateHoldsTheLevel)
{
    EnvelopeRates rates;
    rates.sustainLevel = 0.25f;
    VoiceEnvelope envelope;
    envelope.level = 0.7f;
    for (int frame = 0; frame < 1000; ++frame)
        ASSERT_TRUE (envelope.advance (rates, false));
    EXPECT_EQ (envelope.level, 0.7f);
}
