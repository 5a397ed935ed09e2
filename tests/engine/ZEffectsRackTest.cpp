/*
 * Tests for the effects rack: each test writes values into a ZInstrumentSettings, hands it to the
 * rack with update, and checks what the rack's units hold once the values are applied, either by
 * applyParameters or by the next processSample. Most tests build a fresh rack, call prepare with a
 * sample rate, and then feed it frames. The output is compared against units chained by hand,
 * against the same frames processed in runs, or against loose bounds when the settings are
 * extreme. The last test calls update from a second thread while frames are processed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/dsp/ZEffectsRack.h"

namespace
{
// The rack sits in a unique_ptr so that a looped case can replace it with a fresh one. The
// settings object is shared by every case in a test, so a case keeps any field that an earlier
// case set and this case does not reset.
struct RackFixture : ::testing::Test
{
    std::unique_ptr<ZEffectsRack> rack = std::make_unique<ZEffectsRack>();
    ZInstrumentSettings settings;

    // update alone does not reach the units; ParametersReachTheUnitsAtTheNextFrame shows they
    // change only at the next processSample. applyParameters makes the new values visible without
    // processing a frame.
    void updateAndApply()
    {
        rack->update (settings);
        rack->applyParameters();
    }
};

// Feeds seeded uniform noise in [-level, level] to both channels and returns the largest absolute
// output, so any case can be checked with a single bound.
float runNoise (ZEffectsRack& rack, int frames, unsigned seed, float level = 1.0f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-level, level);
    float peak = 0.0f;
    for (int n = 0; n < frames; ++n)
    {
        float l = noise (random), r = noise (random);
        rack.processSample (l, r);
        // A non-finite output is mapped to infinity here. NaN has to be mapped because std::max
        // (peak, NaN) returns peak, which would hide the NaN; once infinity is stored, every later
        // max keeps it.
        peak = std::max (peak, std::isfinite (l) && std::isfinite (r) ? std::max (std::abs (l), std::abs (r))
                                                                       : std::numeric_limits<float>::infinity());
    }
    return peak;
}
} // namespace

using ZEffectsRackTest = RackFixture;

// A send with the switch off still turns the reverb on, and update then writes fixed values (0.6,
// 1.0, 0.25, 0.7) back into the settings in place of the block's own. The switch value itself is
// left as it was. In both cases where the reverb runs, the dry level is 1 minus wet: 0.75 = 1 −
// 0.25 and 0.6 = 1 − 0.4.
TEST_F (ZEffectsRackTest, ReverbSendRunsTheReverbAndRewritesTheBlock)
{
    struct Case { int enabled; float send; bool on; float size, damping, wet, dry, width; };
    const Case cases[] {
        { 0, 0.25f, true, 0.6f, 1.0f, 0.25f, 0.75f, 0.7f },
        { 1, 0.25f, true, 0.3f, 0.2f, 0.4f, 0.6f, 0.9f },   // the block's own values
        { 0, 0.0f, false, 0.3f, 0.2f, 0.4f, 0.6f, 0.9f },   // off, block untouched
    };

    for (const auto& c : cases)
    {
        // A fresh rack for each case, so the reverb's on state cannot carry over from the previous
        // case.
        rack = std::make_unique<ZEffectsRack>();
        settings.reverbEnabled = c.enabled;
        settings.reverbSend = c.send;
        settings.reverbSize = 0.3f;
        settings.reverbDamping = 0.2f;
        settings.reverbMix = 0.4f;
        settings.reverbWidth = 0.9f;
        updateAndApply();

        EXPECT_EQ (rack->isReverbOn(), c.on) << c.enabled << " " << c.send;
        EXPECT_EQ (settings.reverbEnabled.load(), c.enabled);
        EXPECT_FLOAT_EQ (settings.reverbSize, c.size);
        EXPECT_FLOAT_EQ (settings.reverbDamping, c.damping);
        EXPECT_FLOAT_EQ (settings.reverbMix, c.wet);
        EXPECT_FLOAT_EQ (settings.reverbWidth, c.width);

        if (c.on)
        {
            const auto& p = rack->getReverb().getParameters();
            EXPECT_FLOAT_EQ (p.roomSize, c.size);
            EXPECT_FLOAT_EQ (p.damping, c.damping);
            EXPECT_FLOAT_EQ (p.wetLevel, c.wet);
            EXPECT_FLOAT_EQ (p.dryLevel, c.dry);
            EXPECT_FLOAT_EQ (p.width, c.width);
            EXPECT_EQ (p.freezeMode, 0.0f);
        }
    }
}

// Worked lengths at 48 kHz and 120 bpm in 4/4, where a beat is 0.5 s. Sync 1 gives 96000 (2 s) and
// sync 3 gives 24000 (0.5 s). A denominator of 8 doubles the length and 2 halves it. Sync 13 gives
// 1000 at 48 kHz and 918 at 44.1 kHz, because 44100 / 48 = 918.75 is truncated. A synced length
// over 8 s is ignored and the old length is kept. A tempo of zero or below, or a sync outside 1 to
// 13, falls back to the free time.
TEST_F (ZEffectsRackTest, SyncedDelayLengthsFollowTempoDenominatorAndNoteValue)
{
    struct Case { float tempo; int denominator; int sync; double sampleRate; float freeTime; int length; };
    const Case cases[] {
        { 120, 4, 1, 48000, 0.25f, 96000 },
        { 120, 4, 3, 48000, 0.25f, 24000 },
        { 120, 8, 3, 48000, 0.25f, 48000 },
        { 120, 2, 3, 48000, 0.25f, 12000 },
        { 120, 4, 9, 48000, 0.25f, 16000 },
        { 120, 4, 13, 48000, 0.25f, 1000 },
        { 120, 4, 13, 44100, 0.25f, 918 },
        { 90, 8, 4, 48000, 0.25f, 32000 },
        { 140, 4, 11, 44100, 0.25f, 3150 },
        { 30, 4, 1, 48000, 0.25f, 384000 },    // exactly 8 s: accepted
        { 29.9f, 4, 1, 48000, 0.25f, -1 },     // 8.03 s: ignored
        { 20, 4, 1, 48000, 0.25f, -1 },        // 12 s: ignored
        { 0, 4, 3, 48000, 0.25f, 12000 },      // no tempo: the free time
        { -5, 4, 3, 48000, 0.25f, 12000 },
        { 120, 4, 0, 48000, 0.25f, 12000 },
        { 120, 4, 14, 48000, 0.25f, 12000 },
        { 120, 4, -1, 48000, 0.25f, 12000 },
        { 120, 4, 0, 48000, 8.0f, 384000 },
        { 120, 4, 0, 48000, 8.01f, -1 },
    };

    for (const auto& c : cases)
    {
        rack = std::make_unique<ZEffectsRack>();
        rack->prepare (c.sampleRate);
        settings.delayEnabled = 1;
        settings.delayTime = 0.1f;
        settings.delaySyncLeft = 0;
        settings.delaySyncRight = 0;
        updateAndApply();
        // The length given by the 0.1 s free time, recorded before each case so that an ignored
        // setting can be seen to leave the length unchanged.
        const int previous = rack->getDelay().getLengthLeft();

        rack->setTempo (c.tempo, c.denominator);
        settings.delayTime = c.freeTime;
        settings.delaySyncLeft = c.sync;
        // The right channel gets its own sync whenever the left is synced; only the left length is
        // checked.
        settings.delaySyncRight = c.sync == 0 ? 0 : 3;
        updateAndApply();
        EXPECT_EQ (rack->getDelay().getLengthLeft(), c.length < 0 ? previous : c.length)
            << c.tempo << " bpm, /" << c.denominator << ", sync " << c.sync << " at " << c.sampleRate;
    }
}

// Default settings leave every stage inactive, so each frame must come out bit-identical to its
// input.
TEST_F (ZEffectsRackTest, AllStagesOffPassTheFrameThrough)
{
    rack->prepare (48000.0);
    updateAndApply();
    std::mt19937 random (2);
    std::uniform_real_distribution<float> noise (-2.0f, 2.0f);
    for (int n = 0; n < 1000; ++n)
    {
        const float l = noise (random), r = noise (random);
        float left = l, right = r;
        rack->processSample (left, right);
        ASSERT_EQ (left, l);
        ASSERT_EQ (right, r);
    }
}

// The reference chain runs overdrive, then the impulse stage on separate ZDistortion pairs, then
// the delay, the chorus and the reverb. The rack must match this chain to the bit, which fixes
// both the order of the stages and how each unit is configured.
TEST_F (ZEffectsRackTest, StagesRunInOrderAsTheUnitsChainedByHand)
{
    settings.distortionEnabled = 1;
    settings.distortionDrive = 0.6f;
    settings.distortionGain = 0.5f;
    settings.distortionMix = 0.8f;
    settings.convolutionEnabled = 1;
    settings.delayEnabled = 1;
    settings.delayTime = 0.003f;
    settings.delayFeedback = 0.4f;
    settings.delayMix = 0.6f;
    settings.chorusEnabled = 1;
    settings.chorusFrequency = 1.5f;
    settings.chorusMod = 0.3f;
    settings.chorusMix = 0.7f;
    settings.reverbEnabled = 1;
    settings.reverbSize = 0.5f;
    settings.reverbMix = 0.3f;
    rack->prepare (44100.0);
    updateAndApply();

    auto delay = std::make_unique<ZStereoDelay>();
    auto overdrive = std::make_unique<ZDistortion[]> (2);
    auto impulseStage = std::make_unique<ZDistortion[]> (2);
    ZChorus chorus;
    juce::Reverb reverb;
    reverb.setSampleRate (44100.0);
    chorus.prepare (44100.0f);
    for (int channel = 0; channel < 2; ++channel)
    {
        overdrive[channel].prepareOutputFilter();
        impulseStage[channel].prepareOutputFilter();
        overdrive[channel].setDrive (0.6f, 44100.0);
        overdrive[channel].setGain (0.5f);
        overdrive[channel].setMix (0.8f);
    }
    delay->prepare (44100.0);
    reverb.reset();
    delay->setDelayTimeLeft (0.003f, 44100.0f);
    delay->setDelayTimeRight (0.003f, 44100.0f);
    delay->setFeedback (0.4f);
    delay->setMix (0.6f);
    // The right LFO runs at 1.2 times the left rate, matching the 2.0 and 2.4 Hz checked after a
    // new prepare.
    chorus.setRates (1.5f, 1.5f * 1.2f);
    chorus.setDepth (0.3f);
    chorus.setMix (0.7f);
    juce::Reverb::Parameters p;
    p.roomSize = 0.5f;
    // Damping and width come from the settings' own defaults, because the rack reads them from the
    // same object.
    p.damping = settings.reverbDamping;
    p.wetLevel = 0.3f;
    p.dryLevel = 0.7f;
    p.width = settings.reverbWidth;
    p.freezeMode = 0.0f;
    reverb.setParameters (p);

    std::mt19937 random (4);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int n = 0; n < 5000; ++n)
    {
        float left = noise (random), right = noise (random);
        float l = left, r = right;
        rack->processSample (left, right);

        overdrive[0].processOverdrive (l);
        overdrive[1].processOverdrive (r);
        impulseStage[0].processConvolution (l);
        impulseStage[1].processConvolution (r);
        // The delay does not write back into l and r; its output is read through the getters.
        delay->process (l, r);
        l = delay->getOutLeft();
        r = delay->getOutRight();
        chorus.process (l, r);
        reverb.processStereo (&l, &r, 1);
        ASSERT_EQ (left, l) << n;
        ASSERT_EQ (right, r) << n;
    }
}

// Two racks prepared and updated identically: one runs frame by frame, the other through
// processRun over runs of varying length. The outputs must be equal.
TEST_F (ZEffectsRackTest, RunsOfFramesGiveWhatSingleFramesGive)
{
    settings.distortionEnabled = 1;
    settings.distortionDrive = 0.7f;
    settings.convolutionEnabled = 1;
    settings.delayEnabled = 1;
    settings.delayTime = 0.004f;
    settings.delayFeedback = 0.5f;
    settings.chorusEnabled = 1;
    settings.reverbEnabled = 1;
    auto inRuns = std::make_unique<ZEffectsRack>();
    for (auto* r : { rack.get(), inRuns.get() })
    {
        r->prepare (48000.0);
        r->update (settings);
        r->applyParameters();
    }

    // Run lengths that start and end runs at every offset within the convolver's blocks, past them and across them.
    constexpr int frames = 6000;
    std::mt19937 random (9);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> left (frames), right (frames);
    for (int n = 0; n < frames; ++n)
    {
        left[static_cast<std::size_t> (n)] = noise (random);
        right[static_cast<std::size_t> (n)] = noise (random);
    }
    auto runLeft = left, runRight = right;

    for (int n = 0; n < frames; ++n)
        rack->processSample (left[static_cast<std::size_t> (n)], right[static_cast<std::size_t> (n)]);

    // The lengths cycle until 6000 frames are used; the last run is cut to fit.
    const int lengths[] = { 1, 5, 127, 128, 64, 300, 2, 129, 33 };
    for (int start = 0, i = 0; start < frames; ++i)
    {
        const int n = std::min (lengths[i % std::size (lengths)], frames - start);
        inRuns->processRun (runLeft.data() + start, runRight.data() + start, n);
        start += n;
    }

    for (std::size_t n = 0; n < static_cast<std::size_t> (frames); ++n)
    {
        ASSERT_EQ (left[n], runLeft[n]) << n;
        ASSERT_EQ (right[n], runRight[n]) << n;
    }
}

// A new prepare alone rederives the delay lengths and chorus rates: 0.5 s gives 22050 at 44.1 kHz
// and 48000 at 96 kHz. The left increment is 2·π·f / rate, here 2·2·π / 96000. Both overdrive
// units take the new rate as well.
TEST_F (ZEffectsRackTest, PrepareAtANewRateRederivesDelayLengthsAndChorusRates)
{
    settings.delayEnabled = 1;
    settings.delayTime = 0.5f;
    settings.chorusEnabled = 1;
    settings.chorusFrequency = 2.0f;
    settings.distortionEnabled = 1;
    rack->prepare (44100.0);
    updateAndApply();
    ASSERT_EQ (rack->getDelay().getLengthLeft(), 22050);
    ASSERT_EQ (rack->getOverdrive (0).getSampleRate(), 44100.0f);

    rack->prepare (96000.0);
    EXPECT_EQ (rack->getDelay().getLengthLeft(), 48000);
    EXPECT_EQ (rack->getDelay().getLengthRight(), 48000);
    EXPECT_EQ (rack->getChorus().getLfoLeft().getFrequency(), 2.0f);
    EXPECT_FLOAT_EQ (rack->getChorus().getLfoRight().getFrequency(), 2.4f);
    EXPECT_FLOAT_EQ (rack->getChorus().getLfoLeft().getIncrement(), 2.0f * 2.0f * 3.14159265f / 96000.0f);
    EXPECT_EQ (rack->getOverdrive (0).getSampleRate(), 96000.0f);
    EXPECT_EQ (rack->getOverdrive (1).getSampleRate(), 96000.0f);
}

// While the delay is off, the 1.0 s time is not applied and the length stays at 24000 (0.5 s).
// Switching the delay on again applies the pending time, giving 48000.
TEST_F (ZEffectsRackTest, StageSwitchedOffKeepsItsParametersUntilSwitchedOnAgain)
{
    rack->prepare (48000.0);
    settings.delayEnabled = 1;
    settings.delayTime = 0.5f;
    updateAndApply();
    settings.delayEnabled = 0;
    settings.delayTime = 1.0f;
    updateAndApply();
    EXPECT_FALSE (rack->isDelayOn());
    EXPECT_EQ (rack->getDelay().getLengthLeft(), 24000);

    settings.delayEnabled = 1;
    updateAndApply();
    EXPECT_EQ (rack->getDelay().getLengthLeft(), 48000);
}

TEST_F (ZEffectsRackTest, ParametersReachTheUnitsAtTheNextFrame)
{
    rack->prepare (48000.0);
    settings.delayEnabled = 1;
    settings.delayTime = 0.25f;
    rack->update (settings);
    EXPECT_FALSE (rack->isDelayOn());

    float l = 0.0f, r = 0.0f;
    rack->processSample (l, r);
    EXPECT_TRUE (rack->isDelayOn());
    EXPECT_EQ (rack->getDelay().getLengthLeft(), 12000);
}

// Each case puts one field at an extreme on top of a busy chain. update is called without
// applyParameters, so the first processed frame applies the values. The bound of 50 only catches
// outputs that blow up or stop being finite.
TEST_F (ZEffectsRackTest, BadSettingsKeepTheOutputFiniteAndBounded)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* name; void (*apply) (ZInstrumentSettings&, float); float value; };
    const Case cases[] {
        { "delayFeedback", [] (ZInstrumentSettings& s, float v) { s.delayFeedback = v; }, 1.0f },
        { "delayFeedback", [] (ZInstrumentSettings& s, float v) { s.delayFeedback = v; }, 5.0f },
        { "delayFeedback", [] (ZInstrumentSettings& s, float v) { s.delayFeedback = v; }, -3.0f },
        { "delayFeedback", [] (ZInstrumentSettings& s, float v) { s.delayFeedback = v; }, nan },
        { "delayTime", [] (ZInstrumentSettings& s, float v) { s.delayTime = v; }, -1.0e30f },
        { "delayTime", [] (ZInstrumentSettings& s, float v) { s.delayTime = v; }, inf },
        { "delayTime", [] (ZInstrumentSettings& s, float v) { s.delayTime = v; }, -inf },
        { "delayTime", [] (ZInstrumentSettings& s, float v) { s.delayTime = v; }, nan },
        { "delayMix", [] (ZInstrumentSettings& s, float v) { s.delayMix = v; }, 1.0e30f },
        { "delayMix", [] (ZInstrumentSettings& s, float v) { s.delayMix = v; }, nan },
        { "chorusFrequency", [] (ZInstrumentSettings& s, float v) { s.chorusFrequency = v; }, inf },
        { "chorusFrequency", [] (ZInstrumentSettings& s, float v) { s.chorusFrequency = v; }, 1.0e12f },
        { "chorusMod", [] (ZInstrumentSettings& s, float v) { s.chorusMod = v; }, 1.0e9f },
        { "chorusMod", [] (ZInstrumentSettings& s, float v) { s.chorusMod = v; }, nan },
        { "chorusMix", [] (ZInstrumentSettings& s, float v) { s.chorusMix = v; }, -1.0e30f },
        { "reverbSize", [] (ZInstrumentSettings& s, float v) { s.reverbSize = v; }, 2.0f },
        { "reverbSize", [] (ZInstrumentSettings& s, float v) { s.reverbSize = v; }, nan },
        { "reverbDamping", [] (ZInstrumentSettings& s, float v) { s.reverbDamping = v; }, -3.0f },
        { "reverbWidth", [] (ZInstrumentSettings& s, float v) { s.reverbWidth = v; }, 1.0e30f },
        { "reverbMix", [] (ZInstrumentSettings& s, float v) { s.reverbMix = v; }, inf },
        { "reverbSend", [] (ZInstrumentSettings& s, float v) { s.reverbEnabled = 0; s.reverbSend = v; }, inf },
        { "distortionDrive", [] (ZInstrumentSettings& s, float v) { s.distortionDrive = v; }, 1.5f },
        { "distortionDrive", [] (ZInstrumentSettings& s, float v) { s.distortionDrive = v; }, nan },
        { "distortionGain", [] (ZInstrumentSettings& s, float v) { s.distortionGain = v; }, inf },
        { "distortionGain", [] (ZInstrumentSettings& s, float v) { s.distortionGain = v; }, 1.0e30f },
        { "distortionMix", [] (ZInstrumentSettings& s, float v) { s.distortionMix = v; }, -1.0e30f },
    };

    for (const auto& c : cases)
    {
        rack = std::make_unique<ZEffectsRack>();
        rack->prepare (48000.0);
        ZInstrumentSettings bad;
        bad.distortionEnabled = 1;
        bad.delayEnabled = 1;
        bad.delayTime = 0.01f;
        bad.delayFeedback = 0.5f;
        bad.chorusEnabled = 1;
        bad.reverbEnabled = 1;
        // The reverbSend case also clears reverbEnabled so that the send path is the one
        // exercised.
        c.apply (bad, c.value);
        rack->update (bad);

        // A second of full-scale noise, then a burst of frames that are not numbers, then noise again.
        EXPECT_LT (runNoise (*rack, 48000, 11), 50.0f) << c.name << " = " << c.value;
        // Ten frames that are NaN and infinite; the noise that follows must come out finite again,
        // so no stage may stay filled with them.
        for (int n = 0; n < 10; ++n)
        {
            float l = nan, r = inf;
            rack->processSample (l, r);
        }
        EXPECT_LT (runNoise (*rack, 24000, 12), 50.0f) << c.name << " = " << c.value << " after bad frames";
    }
}

// A rate of zero, below zero or NaN is replaced by 48000. A rate that is too low is raised to 1000
// and one that is too high is lowered to 768000. 384000 is used as given. With an 8 s delay time,
// the length must still fit within lineSize at every rate used.
TEST_F (ZEffectsRackTest, UnusableSampleRatesAreIgnoredOrLimited)
{
    struct Case { double rate; double used; };
    const Case cases[] { { 0.0, 48000.0 }, { -44100.0, 48000.0 }, { std::numeric_limits<double>::quiet_NaN(), 48000.0 },
                         { 10.0, 1000.0 }, { 1.0e9, 768000.0 }, { 384000.0, 384000.0 } };

    for (const auto& c : cases)
    {
        rack = std::make_unique<ZEffectsRack>();
        settings.distortionEnabled = 1;
        settings.delayEnabled = 1;
        settings.delayTime = 8.0f;
        settings.chorusEnabled = 1;
        settings.reverbEnabled = 1;
        rack->prepare (c.rate);
        EXPECT_EQ (rack->getSampleRate(), c.used) << c.rate;
        updateAndApply();
        EXPECT_LE (rack->getDelay().getLengthLeft(), ZStereoDelay::lineSize);
        EXPECT_LT (runNoise (*rack, 100000, 13), 50.0f) << c.rate;
    }
}

// The editor thread calls update again and again while this thread processes 200000 frames. After
// join, the final update must arrive whole at the next frame.
TEST_F (ZEffectsRackTest, UpdatesFromAnotherThreadReachTheAudioThreadIntact)
{
    rack->prepare (48000.0);
    std::atomic<bool> done { false };
    std::atomic<int> updates { 0 };
    float lastTime = 0.0f;

    // The editor's thread moves the settings back and forth while the audio thread runs.
    std::thread editor ([&]
    {
        ZInstrumentSettings edited;
        edited.delayEnabled = 1;
        edited.chorusEnabled = 1;
        // The editor runs until it is told to stop, and in any case for at least 100 updates, so
        // the checks below see a number of updates even if the audio loop finishes first.
        for (int i = 0; ! done.load() || i < 100; ++i)
        {
            // lastTime is written on the editor thread and read only after join, which makes the
            // final value visible here.
            edited.delayTime = lastTime = (i % 2) != 0 ? 0.01f : 0.02f;
            edited.delayMix = static_cast<float> (i % 3) * 0.5f;
            edited.chorusMix = (i % 2) != 0 ? 0.2f : 0.9f;
            // Toggling the reverb on every update also switches a stage on and off while frames
            // are processed.
            edited.reverbEnabled = i % 2;
            rack->update (edited);
            updates = i + 1;
        }
    });

    const float peak = runNoise (*rack, 200000, 21);
    done = true;
    editor.join();
    EXPECT_LT (peak, 50.0f);

    // The last update arrives whole at the next frame.
    float l = 0.0f, r = 0.0f;
    rack->processSample (l, r);
    EXPECT_GE (updates.load(), 100);
    // The expected length is the float product of lastTime (0.01 or 0.02) and 48000, truncated to
    // an int. The stored time must equal lastTime exactly, so the delay time and the length must
    // both come from the final update.
    EXPECT_EQ (rack->getDelay().getLengthLeft(), static_cast<int> (lastTime * 48000.0f));
    EXPECT_EQ (rack->getDelay().getTimeLeft(), lastTime);
}
