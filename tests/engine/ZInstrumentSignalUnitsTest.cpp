/*
 * Checks that the instrument's tone filter, LFO and effects follow its settings, sample rate and
 * tempo. Each test writes engine->settings and calls updateParameters or setSampleRate. It then
 * compares the engine's biquads exactly with designBiquad at the expected frequency, or compares
 * the pan with a separate ZLFO stepped in time with rendering. Delay lengths are checked in
 * samples after one rendered frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"

namespace
{
// Renders into throwaway buffers, used where a change only shows after renderBlock runs.
void renderFrames (ZInstrument& engine, int frames)
{
    std::vector<float> left (static_cast<std::size_t> (frames)), right (static_cast<std::size_t> (frames));
    float* channels[] { left.data(), right.data() };
    engine.renderBlock (channels, 2, frames);
}

// Exact equality: the engine must reach designBiquad with the very same arguments, not merely a
// close response.
void expectSameCoefficients (const ZBiquad& actual, const ZBiquad& expected, const char* what)
{
    EXPECT_EQ (actual.b0.load(), expected.b0.load()) << what;
    EXPECT_EQ (actual.b1.load(), expected.b1.load()) << what;
    EXPECT_EQ (actual.b2.load(), expected.b2.load()) << what;
    EXPECT_EQ (actual.a1.load(), expected.a1.load()) << what;
    EXPECT_EQ (actual.a2.load(), expected.a2.load()) << what;
}

struct SignalUnits : ::testing::Test
{
    // Held by pointer so a test can swap in a fresh engine; settings is bound to the first engine
    // only.
    std::unique_ptr<ZInstrument> engine = std::make_unique<ZInstrument>();
    ZInstrumentSettings& settings = engine->settings;
};
} // namespace

TEST_F (SignalUnits, ToneFilterDesignFollowsTypeAndCutoff)
{
    // Frequency is trunc(20 + cutoff × 19980). For example 0.03125 gives 644.375, so 644 Hz, and
    // 0.25 gives 5015 Hz. At 32000 Hz, 20000 would exceed 0.49 × 32000 = 15680, so it is held
    // there.
    struct Case { float sampleRate; int filterType; float cutoff; double hertz; };
    const Case cases[] {
        { 44100, FilterType::lowPass, 0.0f, 20 },
        { 44100, FilterType::lowPass, 0.00001f, 20 },
        { 44100, FilterType::lowPass, 0.03125f, 644 },
        { 44100, FilterType::lowPass, 0.5f, 10010 },
        { 48000, FilterType::highPass, 1.0f, 20000 },
        { 48000, FilterType::highPass, 0.25f, 5015 },
        { 32000, FilterType::lowPass, 1.0f, 0.49 * 32000 }, // above Nyquist: held below it
        { 22050, FilterType::lowPass, 1.0f, 0.49 * 22050 },
    };

    for (const auto& c : cases)
    {
        engine->setSampleRate (c.sampleRate);
        settings.filterType = c.filterType;
        settings.filterCutoff = c.cutoff;
        engine->updateParameters();

        ZBiquad expected;
        // The design type is the setting minus one, so lowPass is design type 0.
        designBiquad (expected, c.filterType - 1, c.hertz, c.sampleRate, 1.0, 0.0);
        expectSameCoefficients (engine->getFilterLeft(), expected, "left");
        expectSameCoefficients (engine->getFilterRight(), expected, "right");

        // Poles inside the unit circle.
        const float a1 = engine->getFilterLeft().a1, a2 = engine->getFilterLeft().a2;
        // Stability triangle for a two-pole filter: |a2| < 1 and |a1| < 1 + a2.
        EXPECT_LT (std::abs (a2), 1.0f) << c.sampleRate << " " << c.cutoff;
        EXPECT_LT (std::abs (a1), 1.0f + a2) << c.sampleRate << " " << c.cutoff;
    }
}

TEST_F (SignalUnits, NoFilterLeavesTheCoefficientsAndUnknownTypesPassThrough)
{
    engine->setSampleRate (48000.0f);
    settings.filterType = FilterType::lowPass;
    settings.filterCutoff = 0.2f;
    engine->updateParameters();
    ZBiquad designed;
    // 0.2 × 19980 + 20 = 4016 Hz, the design made while the low-pass was on.
    designBiquad (designed, 0, std::trunc (0.2f * 19980.0f + 20.0f), 48000.0, 1.0, 0.0);

    settings.filterType = FilterType::none;
    settings.filterCutoff = 0.9f;
    engine->updateParameters();
    // With no filter, the earlier coefficients stay in place even though the cutoff changed to
    // 0.9.
    expectSameCoefficients (engine->getFilterLeft(), designed, "after switching off");

    settings.filterType = 10;
    engine->updateParameters();
    // An unknown type gives a pass-through: b0 = 1 and no feedback terms.
    EXPECT_EQ (engine->getFilterLeft().b0.load(), 1.0f);
    EXPECT_EQ (engine->getFilterLeft().a1.load(), 0.0f);
    EXPECT_EQ (engine->getFilterLeft().a2.load(), 0.0f);
}

TEST_F (SignalUnits, PanTargetFollowsTheOscillatorWithAUsableDepth)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float depth; float scale; };
    // The depth is limited to -1..1 before scaling the LFO, so the infinities and 1e30 give ±1 and
    // NaN gives 0.
    const Case cases[] { { 0.5f, 0.5f }, { 1.0f, 1.0f }, { inf, 1.0f }, { -inf, -1.0f }, { 1.0e30f, 1.0f },
                         { std::numeric_limits<float>::quiet_NaN(), 0.0f } };

    for (const auto& c : cases)
    {
        // A fresh engine per case starts its LFO at the same phase as the fresh reference.
        engine = std::make_unique<ZInstrument>();
        ZInstrumentSettings& s = engine->settings;
        engine->setSampleRate (48000.0f);
        s.lfoTarget = LfoTarget::pan;
        s.lfoDepth = c.depth;
        s.lfoRate = 5.0f;
        s.lfoWaveform = LfoWaveform::sine;
        engine->updateParameters();

        ZLFO reference;
        reference.setSampleRate (48000.0f);
        reference.setRate (5.0f);
        reference.setWaveform (LfoWaveform::sine);

        for (int block = 0; block < 20; ++block)
        {
            renderFrames (*engine, 173);
            float value = 0.0f;
            // The reference is ticked once per rendered frame, so the pan after each block equals
            // the block's last LFO value times the scale.
            for (int n = 0; n < 173; ++n)
                value = reference.tick();
            ASSERT_FLOAT_EQ (s.pan, value * c.scale) << c.depth << " block " << block;
        }
    }
}

TEST_F (SignalUnits, SampleRateChangeReachesTheOscillatorFilterAndEffectsAtOnce)
{
    settings.lfoRate = 3.0f;
    settings.filterType = FilterType::lowPass;
    settings.filterCutoff = 0.5f;
    settings.delayEnabled = 1;
    settings.delayTime = 0.5f;
    settings.chorusEnabled = 1;
    settings.chorusFrequency = 2.0f;
    engine->setSampleRate (44100.0f);
    engine->updateParameters();
    renderFrames (*engine, 1);
    // A 0.5 s delay at 44100 Hz is 22050 samples.
    ASSERT_EQ (engine->getEffects().getDelay().getLengthLeft(), 22050);

    engine->setSampleRate (96000.0f);
    // 134217 equals 3 Hz × 2^32 / 96000, rounded down.
    EXPECT_EQ (engine->getLfo().getIncrement(), 134217);
    ZBiquad expected;
    // Cutoff 0.5 gives 10010 Hz, now designed for 96 kHz.
    designBiquad (expected, 0, 10010.0, 96000.0, 1.0, 0.0);
    expectSameCoefficients (engine->getFilterLeft(), expected, "96 kHz");
    EXPECT_EQ (engine->getEffects().getSampleRate(), 96000.0);
    // The same 0.5 s delay is 48000 samples at 96 kHz, and no further updateParameters or render
    // is needed.
    EXPECT_EQ (engine->getEffects().getDelay().getLengthLeft(), 48000);
    EXPECT_EQ (engine->getEffects().getChorus().getLfoLeft().getFrequency(), 2.0f);
}

TEST_F (SignalUnits, TempoChangesResyncTheDelayWhenItIsOn)
{
    settings.delayEnabled = 1;
    settings.delaySyncLeft = 3; // 1/4
    engine->setSampleRate (48000.0f);
    engine->updateParameters();

    // Length = sampleRate × 60 / bpm × denominator / 4. For example 90 bpm over a /2 signature
    // gives 48000 × 60 / 90 × 2 / 4 = 16000.
    struct Step { float bpm; int denominator; float tempo; int length; };
    const Step steps[] {
        { 120.0f, 4, 120.0f, 24000 },
        { 120.05f, 4, 120.0f, 24000 }, // within 0.1 bpm: nothing changes
        { 60.0f, 4, 60.0f, 48000 },
        { 60.0f, 8, 60.0f, 96000 },
        { 90.0f, 2, 90.0f, 16000 },
    };

    for (const auto& step : steps)
    {
        engine->setTempo (step.bpm, step.denominator);
        renderFrames (*engine, 1);
        EXPECT_EQ (engine->getTempo(), step.tempo);
        EXPECT_EQ (engine->getEffects().getTempo(), step.tempo);
        EXPECT_EQ (engine->getEffects().getDelay().getLengthLeft(), step.length) << step.bpm << " /" << step.denominator;
    }

    settings.delayEnabled = 0;
    engine->updateParameters();
    engine->setTempo (120.0f, 4);
    settings.delayEnabled = 1;
    renderFrames (*engine, 1);
    EXPECT_EQ (engine->getEffects().getTempo(), 120.0f);
    // The effects take the new tempo while the delay is off, but its length stays at the 90 bpm
    // value after the delay is re-enabled without updateParameters.
    EXPECT_EQ (engine->getEffects().getDelay().getLengthLeft(), 16000); // not re-derived while the delay was off
}
