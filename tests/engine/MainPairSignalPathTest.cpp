/*
 * Builds an engine with a single group routed to output pair 1 and one looping zone of a constant
 * level. It renders four channels and rebuilds the main pair (channels 0 and 1) from the aux pair
 * (channels 2 and 3), using a separately built biquad, stereo delay or LFO. That shows what the
 * main-pair processing adds. buildEngine sets up the engine, render hands four buffers to
 * renderBlock, and startNote queues a note-on at frame 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/VoiceTestZones.h"
#include "tests/support/WavWriter.h"

namespace
{
// One looping zone of a constant level on a group that also feeds output pair 1, so the aux pair shows what the
// voices give and the main pair what the tone filter, the LFO and the effects make of it.
class MainPairSignalPath : public ::testing::Test
{
protected:
    // 8192 / 32768 = 0.25.
    static constexpr int level = 8192; // 0.25 of full scale

    MainPairSignalPath() { buildEngine(); }

    void buildEngine()
    {
        engine->setSampleRate (48000.0f);
        setEngineStorage (*engine, false, true, 64);
        setUnityVelocity (*engine);
        engine->settings.polyphony = 4;
        engine->rebuildVoicePool();
        engine->clear();
        ZGroup* group = engine->addGroup ("g");
        // Bus 1 feeds channels 2 and 3, which carry the voices before any main-pair processing.
        group->settings.outputBus = 1;
        engine->activateGroup (group);

        // The counter gives each build its own file name, so a rebuilt engine never writes over
        // the first engine's file.
        auto zone = makeUnityZone (*engine, dir, "level" + std::to_string (++files) + ".wav", WavWriter().samples (constantSamples (256, 1, level)),
                                   [] (ZZone& z) {
                                       // With a fixed pitch, key 60 plays at unity. The loop
                                       // covers all 256 frames, so the voice holds its level.
                                       z.settings.rootKey = 60;
                                       z.settings.fixedPitch = 1;
                                       z.settings.playMode = PlayMode::loop;
                                       z.settings.loopStart = 0;
                                       z.settings.loopEnd = 255;
                                   });
        group->addZone (zone.release());
    }

    std::vector<std::vector<float>> render (int frames)
    {
        // Four channels: 0 and 1 are the main pair, 2 and 3 the aux pair.
        std::vector<std::vector<float>> buffers (4, std::vector<float> (static_cast<std::size_t> (frames)));
        std::vector<float*> pointers;
        for (auto& b : buffers)
            pointers.push_back (b.data());
        engine->renderBlock (pointers.data(), 4, frames);
        return buffers;
    }

    void startNote()
    {
        // Note-on on channel 0, key 60, velocity 127, at offset 0.
        engine->pushMidi (0x90, 0, 60, 127, 0);
    }

    TempDir dir;
    std::unique_ptr<ZInstrument> engine = std::make_unique<ZInstrument>();
    // Binds to the engine that exists at construction, so a test that replaces engine must go
    // through engine->settings.
    ZInstrumentSettings& settings = engine->settings; // of the first engine
    int files = 0;
};
} // namespace

TEST_F (MainPairSignalPath, ToneFilterActsOnTheMainPairOnlyAndKeepsItsHistoryWhileOff)
{
    settings.filterType = FilterType::lowPass;
    settings.filterCutoff = 0.05f;
    engine->updateParameters();

    // One filter per channel, with a cutoff of trunc(0.05 * 19980 + 20) = 1019 Hz.
    ZBiquad reference[2];
    for (auto& r : reference)
        designBiquad (r, 0, std::trunc (0.05f * 19980.0f + 20.0f), 48000.0, 1.0, 0.0);

    // On for 300 frames, off for 200, on again: the filter resumes where it stopped.
    startNote();
    for (int phase = 0; phase < 3; ++phase)
    {
        const bool filtering = phase != 1;
        settings.filterType = filtering ? FilterType::lowPass : FilterType::none;
        engine->updateParameters();
        const auto out = render (phase == 1 ? 200 : 300);

        for (std::size_t n = 0; n < out[0].size(); ++n)
        {
            const float voiceLeft = out[2][n], voiceRight = out[3][n];
            // A silent aux pair would make the comparison meaningless.
            ASSERT_GT (std::abs (voiceLeft), 0.1f) << "the aux pair carries the unfiltered voice";
            // The reference filters advance only while filtering is on, so a match in phase 2
            // requires the engine's filter to keep its history through phase 1.
            const float expectedLeft = filtering ? reference[0].process (voiceLeft) : voiceLeft;
            const float expectedRight = filtering ? reference[1].process (voiceRight) : voiceRight;
            ASSERT_FLOAT_EQ (out[0][n], expectedLeft) << "phase " << phase << " frame " << n;
            ASSERT_FLOAT_EQ (out[1][n], expectedRight) << "phase " << phase << " frame " << n;
        }
    }
}

TEST_F (MainPairSignalPath, EffectsFollowTheFilterOnTheMainPairOnly)
{
    settings.delayEnabled = 1;
    settings.delayTime = 0.001f; // 48 frames
    settings.delayFeedback = 0.0f;
    settings.delayMix = 1.0f;
    settings.filterType = FilterType::highPass;
    settings.filterCutoff = 0.01f;
    engine->setSampleRate (48000.0f);
    engine->updateParameters();

    ZBiquad filter[2];
    for (auto& f : filter)
        designBiquad (f, 1, std::trunc (0.01f * 19980.0f + 20.0f), 48000.0, 1.0, 0.0);
    auto delay = std::make_unique<ZStereoDelay>();
    delay->prepare (48000.0);
    delay->setDelayTimeLeft (0.001f, 48000.0f);
    delay->setDelayTimeRight (0.001f, 48000.0f);
    delay->setFeedback (0.0f);
    delay->setMix (1.0f);

    startNote();
    const auto out = render (2000);
    for (std::size_t n = 0; n < out[0].size(); ++n)
    {
        // Filter first, then delay; the main pair matches only in this order.
        delay->process (filter[0].process (out[2][n]), filter[1].process (out[3][n]));
        ASSERT_FLOAT_EQ (out[0][n], delay->getOutLeft()) << n;
        ASSERT_FLOAT_EQ (out[1][n], delay->getOutRight()) << n;
    }
}

TEST_F (MainPairSignalPath, ExpressionTargetScalesTheVoicesByTheOscillator)
{
    // The same note without a target gives the voices' own output.
    startNote();
    const auto plain = render (4800);
    ASSERT_GT (std::abs (plain[0][100]), 0.1f);

    // A fresh engine starts its voices and oscillator from the same state the plain run did.
    engine = std::make_unique<ZInstrument>();
    buildEngine();
    engine->settings.lfoTarget = LfoTarget::expression;
    engine->settings.lfoDepth = 0.8f;
    engine->settings.lfoRate = 20.0f;
    engine->updateParameters();

    ZLFO reference;
    reference.setSampleRate (48000.0f);
    reference.setRate (20.0f);
    startNote();
    const auto played = render (4800);
    for (std::size_t n = 0; n < played[0].size(); ++n)
    {
        // Gain is |tick * depth * 0.5 + 0.5|, so a depth of 0.8 gives 0.9 at a tick of 1 and 0.1
        // at a tick of -1.
        const float gain = std::abs (reference.tick() * 0.8f * 0.5f + 0.5f);
        ASSERT_NEAR (played[0][n], plain[0][n] * gain, 1e-6f) << n;
        // Both the main and aux pairs scale, because the gain acts on the voices themselves.
        ASSERT_NEAR (played[3][n], plain[3][n] * gain, 1e-6f) << n;
    }
}
