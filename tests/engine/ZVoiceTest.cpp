/*
 * Plays zones built from WAV files written to a temporary directory through ZVoice and checks each
 * output frame against values worked out from the stored samples. The fixture sets the engine to
 * 44.1 kHz, configures storage and velocity through support helpers, and gives every zone a new
 * file name. Its render helper collects each frame's left and right values with the flag render
 * returns for whether the voice still sounds. Cases cover playback and end frames, interpolation
 * kernels, and pitch from key, tune and rate. They also cover loops, release, velocity and gain
 * ramps, glide, legato retargeting, voice stealing, and invalid input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/GainLimits.h"
#include "engine/Interpolation.h"
#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"
#include "engine/ZVoice.h"
#include "engine/ZZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/VoiceTestZones.h"
#include "tests/support/WavWriter.h"

namespace
{
// A 44.1 kHz file at its root key therefore steps one stored frame per output frame.
constexpr float engineRate = 44100.0f;

std::function<void (ZZone&)> rootKeyAt (int key)
{
    return [key] (ZZone& z) { z.settings.rootKey = key; };
}

float sampleValue (std::int64_t stored)
{
    // 16-bit values scaled by 1/32768: 16384 gives 0.5 and 8192 gives 0.25.
    return static_cast<float> (stored) / 32768.0f;
}

class VoiceTest : public ::testing::Test
{
protected:
    // Each test gets a fresh fixture, so engine settings changed in one test stay there, though
    // they carry across the cases within it.
    void SetUp() override
    {
        engine.setSampleRate (engineRate);
        setEngineStorage (engine, false, true, 1024);
        setUnityVelocity (engine);
    }

    std::unique_ptr<ZZone> zoneFrom (const WavWriter& wav, const std::function<void (ZZone&)>& edit = {})
    {
        // The counter gives each file written in a test its own name.
        return makeUnityZone (engine, dir, "z" + std::to_string (++files) + ".wav", wav, edit);
    }

    struct Frame
    {
        float left, right;
        bool sounding;
    };

    static std::vector<Frame> render (ZVoice& voice, int frames)
    {
        std::vector<Frame> out;
        for (int k = 0; k < frames; ++k)
        {
            Frame f { 0.0f, 0.0f, false };
            // render writes the frame into left and right and returns whether the voice still
            // sounds.
            f.sounding = voice.render (f.left, f.right);
            out.push_back (f);
        }
        return out;
    }

    TempDir dir;
    ZInstrument engine;
    int files = 0;
};
} // namespace

TEST_F (VoiceTest, PlaysStoredFramesAtTheRootKeyAndStopsBeforeTheEndFrame)
{
    for (int channels : { 1, 2 })
    {
        const auto samples = frameIndexSamples (2000, channels);
        auto zone = zoneFrom (WavWriter().format (channels, 16).samples (samples), [] (ZZone& z) {
            z.settings.rootKey = 60;
            // With end frame 1000 the voice sounds for 999 frames, positions 0 to 998, and the
            // call that reaches 999 returns false and deactivates it.
            z.settings.endFrame = std::uint64_t { 1000 };
        });

        ZVoice voice (engine);
        ASSERT_TRUE (voice.start (zone.get(), 60, 100, 0));
        // Note 60 at root 60 from a 44.1 kHz file steps exactly one frame.
        EXPECT_EQ (voice.getIncrement(), 1.0);

        const auto out = render (voice, 1001);
        for (int k = 0; k < 999; ++k)
        {
            ASSERT_TRUE (out[k].sounding) << k;
            const auto frame = static_cast<std::size_t> (k) * static_cast<std::size_t> (channels);
            ASSERT_EQ (out[k].left, sampleValue (samples[frame])) << k;
            // The right output reads the frame's last channel: for mono the same sample as the
            // left, for stereo the second.
            ASSERT_EQ (out[k].right, sampleValue (samples[frame + static_cast<std::size_t> (channels) - 1])) << k;
        }
        EXPECT_FALSE (out[999].sounding);
        EXPECT_FALSE (voice.isActive());
        EXPECT_FALSE (out[1000].sounding);
    }
}

TEST_F (VoiceTest, HalfRateSoundInterpolatesEverySecondFrameWithTheChosenKernel)
{
    const auto samples = curvedSamples (400, 1);
    auto y = [&] (int i) { return i < 0 ? 0.0f : sampleValue (samples[static_cast<std::size_t> (i)]); };

    // 3 and -1 are not kernels: they read as the high kernel.
    for (std::int32_t kernel : { 0, 1, 2, 3, -1 })
    {
        // The same kernel number goes to interpolate4, the reference for odd frames.
        engine.settings.interpolation = kernel;
        auto zone = zoneFrom (WavWriter().format (1, 16, 22050).samples (samples), rootKeyAt (60));

        ZVoice voice (engine);
        ASSERT_TRUE (voice.start (zone.get(), 60, 127, 0));
        // A 22050 Hz file on the 44.1 kHz engine at its root key steps half a frame per output
        // frame.
        EXPECT_EQ (voice.getIncrement(), 0.5);

        const auto out = render (voice, 300);
        for (int k = 0; k < 300; ++k)
        {
            const int i = k / 2;
            // Even output frames land on stored frames and are read exactly; odd ones sit halfway,
            // e.g. frame 3 is at 1.5 and uses y(0) to y(3), and y gives 0 before the first frame,
            // as at frame 1.
            const float expected = k % 2 == 0 ? y (i) : interpolate4 (0.5f, y (i - 1), y (i), y (i + 1), y (i + 2), kernel);
            ASSERT_EQ (out[k].left, expected) << "kernel " << kernel << " frame " << k;
            // Mono file: both sides are equal.
            ASSERT_EQ (out[k].right, out[k].left);
        }
    }
}

TEST_F (VoiceTest, PitchFollowsKeyTuneAndFineTune)
{
    struct Case
    {
        int note, rootKey, fixedPitch;
        float tune, fineTuneCents;
        int fileRate;
        double expected; // semitones away from the root, or the ratio when fixed
    };
    // With fixed pitch set the note is ignored but tune and fine tune still apply: note 90 with
    // tune 1 gives one semitone, and -25 cents gives -0.25.
    const Case cases[] = {
        { 72, 60, 0, 0.0f, 0.0f, 44100, 12.0 },   { 48, 60, 0, 0.0f, 0.0f, 44100, -12.0 },
        { 61, 60, 0, 0.0f, 0.0f, 44100, 1.0 },    { 60, 60, 0, 0.0f, 50.0f, 44100, 0.5 },
        { 60, 60, 0, -2.0f, 0.0f, 44100, -2.0 },  { 90, 60, 1, 1.0f, 0.0f, 44100, 1.0 },
        { 10, 60, 1, 0.0f, -25.0f, 44100, -0.25 }, { 60, 60, 0, 0.0f, 0.0f, 22050, 0.0 },
        { 67, 60, 0, 0.0f, 0.0f, 48000, 7.0 },
    };

    for (const auto& c : cases)
    {
        auto zone = zoneFrom (WavWriter().format (1, 16, c.fileRate).samples (frameIndexSamples (100, 1)), [&] (ZZone& z) {
            z.settings.rootKey = c.rootKey;
            z.settings.fixedPitch = c.fixedPitch;
            z.settings.fineTuneCents = c.fineTuneCents;
        });
        ZGroup* group = engine.getGroup (0);
        group->settings.tune = c.tune;
        zone->setGroup (group);

        ZVoice voice (engine);
        ASSERT_TRUE (voice.start (zone.get(), static_cast<std::uint8_t> (c.note), 127, 0));
        const double rateRatio = static_cast<double> (c.fileRate) / engineRate;
        // The step is the file-to-engine rate ratio times 2^(semitones/12); e.g. a 48 kHz file at
        // note 67 over root 60 gives 48000/44100 × 2^(7/12), about 1.631, checked to two parts per
        // million.
        EXPECT_NEAR (voice.getIncrement(), rateRatio * std::pow (2.0, c.expected / 12.0), 2.0e-6 * rateRatio)
            << "note " << c.note << " fixed " << c.fixedPitch;
        // Group 0 belongs to the engine and outlives the case, so the zone is detached and the
        // tune put back before the next one.
        zone->setGroup (nullptr);
        group->settings.tune = 0.0f;
    }

    // Stored values far beyond any note: the step is held at the largest one or falls to 0, and is never undefined.
    struct Extreme { std::int32_t rootKey; float tune; double increment; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A root key of INT32_MIN puts the note far above the root and hits the largest step;
    // INT32_MAX or the most negative tune gives 0, and a NaN tune reads as the largest step.
    const Extreme extremes[] = {
        { INT32_MIN, 0.0f, ZVoice::maximumIncrement }, { INT32_MAX, 0.0f, 0.0 },
        { 60, std::numeric_limits<float>::max(), ZVoice::maximumIncrement }, { 60, -std::numeric_limits<float>::max(), 0.0 },
        { 60, nan, ZVoice::maximumIncrement },
    };
    for (const auto& c : extremes)
    {
        auto zone = zoneFrom (WavWriter().format (1, 16).samples (frameIndexSamples (100, 1)), rootKeyAt (c.rootKey));
        ZGroup* group = engine.getGroup (0);
        group->settings.tune = c.tune;
        zone->setGroup (group);
        ZVoice voice (engine);
        ASSERT_TRUE (voice.start (zone.get(), 60, 127, 0));
        EXPECT_EQ (voice.getIncrement(), c.increment) << "root key " << c.rootKey << ", tune " << c.tune;
        zone->setGroup (nullptr);
        group->settings.tune = 0.0f;
    }
}

TEST_F (VoiceTest, LoopKeepsTheNoteInsideItsLoopWhateverTheIncrement)
{
    struct Case
    {
        std::uint64_t loopStart, loopEnd;
        int noteAboveRoot; // 0: increment 1, 7: about 1.5, 24: 4
    };
    const Case cases[] = {
        { 100, 101, 0 }, { 100, 101, 7 }, { 100, 101, 24 }, { 100, 103, 0 },  { 100, 103, 7 },
        { 100, 103, 24 }, { 100, 200, 0 }, { 100, 200, 7 }, { 100, 200, 24 }, { 0, 2, 24 },
    };

    // Play modes above the loop mode loop as well.
    for (std::int32_t playMode : { std::int32_t { PlayMode::loop }, std::int32_t { 3 } })
        for (const auto& c : cases)
        {
            auto zone = zoneFrom (WavWriter().format (1, 16).samples (frameIndexSamples (1000, 1)), [&] (ZZone& z) {
                z.settings.rootKey = 60;
                z.settings.playMode = playMode;
                z.settings.loopStart = c.loopStart;
                z.settings.loopEnd = c.loopEnd;
            });

            ZVoice voice (engine);
            // A step of 4 through a one-frame loop crosses the loop end several times in one
            // frame, yet the position must still land inside.
            ASSERT_TRUE (voice.start (zone.get(), static_cast<std::uint8_t> (60 + c.noteAboveRoot), 127, 0));
            for (int k = 0; k < 5000; ++k)
            {
                float l, r;
                ASSERT_TRUE (voice.render (l, r)) << k;
                // After every frame the position stays below the loop end, and the voice keeps
                // sounding for all 5000 frames.
                if (voice.getPosition() >= static_cast<double> (c.loopEnd))
                    FAIL() << "position " << voice.getPosition() << " past loop end " << c.loopEnd << " at frame " << k;
            }
        }
}

TEST_F (VoiceTest, LoopWrapCarriesTheOvershoot)
{
    // A 66,150 Hz sound plays 1.5 frames per output frame: from 199.0 the next position is 100.5.
    auto zone = zoneFrom (WavWriter().format (1, 16, 66150).samples (frameIndexSamples (1000, 1)), [] (ZZone& z) {
        z.settings.rootKey = 60;
        z.settings.playMode = PlayMode::loop;
        z.settings.loopStart = std::uint64_t { 100 };
        z.settings.loopEnd = std::uint64_t { 200 };
        z.settings.startFrame = std::uint64_t { 100 };
    });

    ZVoice voice (engine);
    ASSERT_TRUE (voice.start (zone.get(), 60, 127, 0));
    // 66150 / 44100 is 1.5.
    ASSERT_EQ (voice.getIncrement(), 1.5);
    float l, r;
    for (int k = 0; k < 66; ++k)
        voice.render (l, r);
    // From start frame 100, 66 steps of 1.5 add 99.
    ASSERT_EQ (voice.getPosition(), 199.0);
    voice.render (l, r);
    // 199 + 1.5 is 200.5, past loop end 200; taking off the loop length of 100 keeps the half
    // frame.
    EXPECT_EQ (voice.getPosition(), 100.5);
}

TEST_F (VoiceTest, ReleaseEndsTheNoteAtTheZoneRateAndOneShotWithoutReleaseStopsAtOnce)
{
    struct Case
    {
        int playMode;
        float releaseMs;
    };
    const Case cases[] = { { PlayMode::toEnd, 100.0f }, { PlayMode::toEnd, 20.0f }, { PlayMode::oneShot, 0.0f },
                           { PlayMode::toEnd, 0.0f } };

    for (const auto& c : cases)
    {
        // Constant 8192 is 0.25 at full velocity gain, a flat level the release can only lower.
        auto zone = zoneFrom (WavWriter().format (1, 16).samples (constantSamples (20000, 1, 8192)), [&] (ZZone& z) {
            z.settings.rootKey = 60;
            z.settings.playMode = c.playMode;
            z.settings.releaseMs = c.releaseMs;
        });

        ZVoice voice (engine);
        ASSERT_TRUE (voice.start (zone.get(), 60, 127, 0));
        // Ten frames play first, so the voice is sounding when the release begins.
        render (voice, 10);
        voice.release();
        EXPECT_TRUE (voice.isReleasing());

        int frames = 0;
        float l = 1.0f, r = 1.0f, last = 1.0f;
        while (voice.render (l, r))
        {
            // Each released frame is no louder than the one before, within a tiny tolerance.
            ASSERT_LT (l, last + 1.0e-7f);
            last = l;
            ++frames;
        }

        // One-shot zones keep a zero release; other zones get at least 1 ms.
        const double releaseMs = c.releaseMs > 0.0f ? c.releaseMs : (c.playMode == PlayMode::oneShot ? 0.0 : 1.0);
        // The count of frames matches the release time at 44.1 kHz within 1% plus one frame: 100
        // ms gives about 4410 frames, the 1 ms minimum about 44, and the one-shot zone stops on
        // the first call.
        EXPECT_NEAR (frames, releaseMs * engineRate / 1000.0, 0.01 * releaseMs * engineRate / 1000.0 + 1.0) << c.releaseMs;
    }
}

TEST_F (VoiceTest, VelocityGainFollowsTheCurveFloorAndOffset)
{
    struct Case
    {
        int curve, velocity, floorDb, offsetDb;
    };
    // The last rows hold stored values whose sum or magnitude leaves 32 bits, and levels above the highest gain.
    const Case cases[] = { { 0, 64, -48, 0 }, { 2, 127, -48, 0 }, { 1, 0, -48, 0 }, { 2, 1, -20, -10 },
                           { 0, 100, 0, 0 }, { 1, 30, -70, 0 },  { 2, 64, -12, 24 },
                           { 0, 127, INT32_MIN, 0 }, { 0, 64, INT32_MIN, -5 }, { 0, 127, INT32_MAX, 1 },
                           { 0, 127, 1000, 0 }, { 0, 127, 0, 1000 }, { 0, 1, INT32_MIN, INT32_MIN } };

    for (const auto& c : cases)
    {
        engine.settings.velocityCurve = c.curve;
        engine.settings.velocityFloorDb = c.floorDb;
        engine.settings.velocityOffsetDb = c.offsetDb;
        auto zone = zoneFrom (WavWriter().format (1, 16).samples (constantSamples (100, 1, 16384)), rootKeyAt (60));

        ZVoice voice (engine);
        ASSERT_TRUE (voice.start (zone.get(), 60, static_cast<std::uint8_t> (c.velocity), 0));
        float l, r;
        ASSERT_TRUE (voice.render (l, r));

        const double curve = ZInstrument::velocityCurveValue (c.curve, static_cast<std::uint8_t> (c.velocity));
        // Summed in double, so the INT32 rows neither overflow nor wrap.
        const double magnitude = std::fabs (static_cast<double> (c.floorDb) + c.offsetDb);
        // The level is the curve value times |floor + offset| above the floor, capped at
        // maximumGainDb; e.g. floor -48, offset 0 and curve value 1 give 0 dB, so 0.5 out from the
        // 16384 sample.
        const double levelDb = std::min (curve * magnitude + c.floorDb, static_cast<double> (maximumGainDb));
        const double expected = 0.5 * std::pow (10.0, levelDb / 20.0);
        EXPECT_NEAR (l, expected, 1.5e-3 * expected) << c.curve << " " << c.velocity << " " << c.floorDb << " " << c.offsetDb;
    }
}

TEST_F (VoiceTest, GainChangesRampByAHundredthPerFrame)
{
    auto zone = zoneFrom (WavWriter().format (2, 16).samples (constantSamples (2000, 2, 16384)), rootKeyAt (60));
    ZVoice voice (engine);
    ASSERT_TRUE (voice.start (zone.get(), 60, 127, 0));
    render (voice, 5);

    // Both gains change while the note plays; the voice moves toward them by 0.01 per frame,
    // starting on the first frame after.
    zone->gain = 0.5f;
    zone->rightGain = 0.8f;
    const auto out = render (voice, 80);
    const double step = static_cast<double> (0.01f);
    for (int k = 0; k < 80; ++k)
    {
        EXPECT_NEAR (out[k].left, 0.5 * std::max (0.5, 1.0 - step * (k + 1)), 1.0e-6) << k;
        // The right channel's target is gain times rightGain, 0.4 of full, reached after 60
        // frames; the left reaches 0.5 after 50.
        EXPECT_NEAR (out[k].right, 0.5 * std::max (0.4, 1.0 - step * (k + 1)), 1.0e-6) << k;
    }
}

TEST_F (VoiceTest, IgnoreVelocityRisesFromTheVelocityGainToFull)
{
    engine.settings.velocityFloorDb = -40;
    auto zone = zoneFrom (WavWriter().format (1, 16).samples (constantSamples (500, 1, 16384)), [] (ZZone& z) {
        z.settings.rootKey = 60;
        z.settings.ignoreVelocity = 1;
    });
    ZVoice voice (engine);
    // Velocity 1 with a -40 dB floor starts near the floor, and the gain rises from there to
    // unity.
    ASSERT_TRUE (voice.start (zone.get(), 60, 1, 0));
    const auto out = render (voice, 200);
    // Below a twentieth of the full 0.5 at first, then rising, and exactly 0.5 by frame 199.
    EXPECT_LT (out[0].left, 0.5f * 0.05f);
    EXPECT_GT (out[1].left, out[0].left);
    EXPECT_EQ (out[199].left, 0.5f);
}

TEST_F (VoiceTest, GlideMovesLinearlyInRatioFromThePreviousNote)
{
    struct Case
    {
        int voiceMode;
        float glideMs;
    };
    const Case cases[] = { { VoiceMode::mono, 100.0f }, { VoiceMode::legato, 10.0f }, { VoiceMode::poly, 100.0f },
                           { VoiceMode::mono, 0.0f } };

    for (const auto& c : cases)
    {
        engine.settings.voiceMode = c.voiceMode;
        engine.settings.glideTime = c.glideMs;
        auto zone = zoneFrom (WavWriter().format (1, 16).samples (constantSamples (40000, 1, 100)), rootKeyAt (72));

        // The engine's last note is 60: a glide starts an octave below note 72.
        ZVoice voice (engine);
        ASSERT_TRUE (voice.start (zone.get(), 72, 127, 0));
        // Poly mode or a zero glide time starts straight at the target step.
        const bool glides = c.voiceMode != VoiceMode::poly && c.glideMs > 0.0f;
        // A glide starts at the step of note 60 against root 72, half of the target 1.
        EXPECT_NEAR (voice.getIncrement(), glides ? 0.5 : 1.0, 1.0e-6);

        // 100 ms is 4410 frames and 10 ms is 441.
        const int glideFrames = static_cast<int> (c.glideMs * engineRate / 1000.0f);
        for (int k = 1; glides && k < glideFrames; ++k)
        {
            float l, r;
            voice.render (l, r);
            // The step rises linearly in ratio: after k frames it is 0.5 + 0.5k / glideFrames,
            // e.g. 0.75 halfway.
            ASSERT_NEAR (voice.getIncrement(), 0.5 + 0.5 * k / glideFrames, 1.0e-3) << k;
        }
        render (voice, 2);
        // Two more frames finish the glide and leave the step at exactly 1.
        EXPECT_EQ (voice.getIncrement(), 1.0);
    }
}

TEST_F (VoiceTest, LegatoRetargetKeepsZoneAndPositionAndGlidesToTheNewNote)
{
    engine.settings.voiceMode = VoiceMode::legato;
    engine.settings.glideTime = 10.0f;
    auto zone = zoneFrom (WavWriter().format (1, 16).samples (constantSamples (40000, 1, 100)), rootKeyAt (60));
    auto other = zoneFrom (WavWriter().format (1, 16).samples (constantSamples (100, 1, 100)));

    ZVoice voice (engine);
    ASSERT_TRUE (voice.start (zone.get(), 60, 127, 0));
    // A thousand frames in, then a release, so the retarget must also clear the releasing state.
    render (voice, 1000);
    const double position = voice.getPosition();
    voice.release();

    // In legato mode a start on a sounding voice keeps its zone and position, ignoring the other
    // zone, and takes the new note and channel.
    ASSERT_TRUE (voice.start (other.get(), 72, 127, 3));
    EXPECT_EQ (voice.getZone(), zone.get());
    EXPECT_EQ (voice.getPosition(), position);
    EXPECT_EQ (voice.getNote(), 72);
    EXPECT_EQ (voice.getChannel(), 3);
    EXPECT_FALSE (voice.isReleasing());
    render (voice, 500);
    // After 500 frames, past the 441-frame glide, note 72 over root 60 gives a step of 2.
    EXPECT_NEAR (voice.getIncrement(), 2.0, 1.0e-6);
}

TEST_F (VoiceTest, StolenVoiceFastReleasesThenStartsThePendingNote)
{
    auto first = zoneFrom (WavWriter().format (1, 16).samples (constantSamples (5000, 1, 16384)), [] (ZZone& z) {
        z.settings.rootKey = 60;
        z.settings.releaseMs = 2000.0f;
    });
    auto second = zoneFrom (WavWriter().format (1, 16).samples (frameIndexSamples (5000, 1)), rootKeyAt (64));

    struct Case
    {
        bool cancel;       // the pending note is released before the fast release ends
        bool stealAgain;   // a second steal before the fast release ends
    };
    // Each case builds its own voice from the same two zones.
    for (const Case c : { Case { false, false }, Case { true, false }, Case { false, true } })
    {
        ZVoice voice (engine);
        ASSERT_TRUE (voice.start (first.get(), 60, 127, 1));
        render (voice, 100);

        // The steal queues note 64 on channel 2 and fast-releases the first zone; meanwhile start
        // refuses, and the pending note is matched by both note and channel.
        voice.steal (second.get(), 64, 127, 2);
        EXPECT_FALSE (voice.start (second.get(), 64, 127, 2));
        EXPECT_TRUE (voice.matchesPending (64, 2));
        EXPECT_FALSE (voice.matchesPending (65, 2));
        EXPECT_EQ (voice.getZone(), first.get());

        if (c.stealAgain)
        {
            // The pending note starts at once.
            voice.steal (first.get(), 70, 127, 0);
            EXPECT_EQ (voice.getZone(), second.get());
            EXPECT_EQ (voice.getNote(), 64);
            EXPECT_TRUE (voice.isActive());
            continue;
        }

        if (c.cancel)
        {
            // With the pending note cancelled, the release goes on at the zone's own 2000 ms rate,
            // so it lasts far beyond 440 frames and never switches zone.
            voice.cancelPending();
            int frames = 0;
            float l, r;
            while (voice.render (l, r))
                ++frames;
            EXPECT_GT (frames, 44 * 10) << "the release keeps the zone rate";
            EXPECT_EQ (voice.getZone(), first.get());
            continue;
        }

        int frames = 0;
        float l, r;
        // The fast release runs about 44 frames, close to 1 ms at 44.1 kHz, before the pending
        // zone takes over.
        while (voice.getZone() == first.get())
        {
            voice.render (l, r);
            ASSERT_LT (++frames, 100);
        }
        EXPECT_NEAR (frames, 44, 1);
        // The voice now carries the pending note's note and channel.
        EXPECT_EQ (voice.getNote(), 64);
        EXPECT_EQ (voice.getChannel(), 2);
        // The restart's first frame is passed over on the frame that ended the release.
        ASSERT_TRUE (voice.render (l, r));
        // The first frame rendered after the switch holds stored value 1.
        EXPECT_EQ (l, sampleValue (1));
    }
}

TEST_F (VoiceTest, NonFinitePitchStopsTheVoiceInsteadOfReadingOutside)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float fineTune : { nan, std::numeric_limits<float>::infinity() })
    {
        auto zone = zoneFrom (WavWriter().format (1, 16).samples (frameIndexSamples (100, 1)), [&] (ZZone& z) {
            z.settings.rootKey = 60;
            z.settings.fineTuneCents = fineTune;
        });
        ZVoice voice (engine);
        // The voice may refuse to start, stop or play on, so the start result goes unchecked; only
        // finite output and, while active, a finite position are required.
        voice.start (zone.get(), 60, 127, 0);
        for (int k = 0; k < 10; ++k)
        {
            float l = 0.0f, r = 0.0f;
            if (voice.render (l, r))
            {
                EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));
            }
            EXPECT_TRUE (! voice.isActive() || std::isfinite (voice.getPosition()));
        }
    }
}

TEST_F (VoiceTest, NullZoneAndInactiveReleaseChangeNothing)
{
    ZVoice voice (engine);
    // A null zone is refused, and release and fastRelease on an idle voice leave it idle and
    // silent.
    EXPECT_FALSE (voice.start (nullptr, 60, 127, 0));
    voice.release();
    voice.fastRelease();
    EXPECT_FALSE (voice.isActive());
    EXPECT_FALSE (voice.isReleasing());
    float l = 7.0f, r = 7.0f;
    EXPECT_FALSE (voice.render (l, r));
}
