/*
 * Exercises the instrument's voice pool. It covers how many voices rebuildVoicePool creates and of
 * which kind, and how renderBlock sums active voices into the main stereo pair and a group's bus.
 * It also covers how release, stop and clear reach voices, how the worker and serviceStreams feed
 * streaming voices, and how the pitch LFO moves a voice's increment. The fixture fixes 44100 Hz
 * and unity velocity and writes each zone as a stereo 16-bit file whose left sample is the frame
 * index k and right sample -1-k. The zone is then handed to group 0. addZone and rebuildPool each
 * set the storage mode first, so a test builds zone and pool for the same mode by passing the same
 * flag.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZDSVoice.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/VoiceTestZones.h"
#include "tests/support/WavWriter.h"

namespace
{
class VoicePoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.setSampleRate (44100.0f);
        setUnityVelocity (engine);
    }

    // A zone of the default group over a frame-index sample.
    ZZone* addZone (bool streaming, int frames, int blockFrames = 64)
    {
        setEngineStorage (engine, streaming, true, blockFrames);
        // files numbers each written sample, z1.wav, z2.wav and so on, so zones added in one test
        // never share a path.
        auto zone = makeUnityZone (engine, dir, "z" + std::to_string (++files) + ".wav",
                                   WavWriter().format (2, 16).samples (frameIndexSamples (static_cast<std::size_t> (frames), 2)),
                                   [] (ZZone& z) { z.settings.rootKey = 60; });
        // The unique pointer gives up the zone here and group 0 receives the raw pointer.
        ZZone* raw = zone.release();
        engine.getGroup (0)->addZone (raw);
        return raw;
    }

    // Storage and polyphony are both set before the rebuild, so the new pool is built from both.
    void rebuildPool (bool streaming, int polyphony, int blockFrames = 64)
    {
        setEngineStorage (engine, streaming, true, blockFrames);
        engine.settings.polyphony = polyphony;
        engine.rebuildVoicePool();
    }

    // Renders into fresh zeroed buffers, one per channel, and returns them. Channels beyond the
    // first two receive a group's bus, as the mixing test relies on.
    std::vector<std::vector<float>> renderBlock (int channels, int frames)
    {
        const auto length = static_cast<std::size_t> (frames);
        std::vector<std::vector<float>> buffers (static_cast<std::size_t> (channels), std::vector<float> (length));
        std::vector<float*> pointers;
        for (auto& b : buffers)
            pointers.push_back (b.data());
        engine.renderBlock (pointers.data(), channels, frames);
        return buffers;
    }

    TempDir dir;
    ZInstrument engine;
    int files = 0;
};

// Polls up to 10000 times at 1 ms intervals, about ten seconds, for the worker to clear the
// voice's request. Returns false if it is still pending.
bool waitUntilServiced (const ZDSVoice& voice)
{
    for (int i = 0; i < 10000 && voice.hasPendingRequest(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return ! voice.hasPendingRequest();
}
} // namespace

TEST_F (VoicePoolTest, PoolHoldsPolyphonyVoicesOfTheStreamingKind)
{
    struct Case
    {
        int polyphony;
        bool streaming;
        int expected;
    };
    // Polyphony is clamped: 0 and -5 give minimumPolyphony, 5000 gives maximumPolyphony, and 1, 7
    // and 32 are kept as given.
    const Case cases[] = { { 1, false, 1 }, { 32, true, 32 }, { 0, false, ZInstrument::minimumPolyphony },
                           { -5, true, ZInstrument::minimumPolyphony }, { 5000, false, ZInstrument::maximumPolyphony },
                           { 7, true, 7 } };

    for (const auto& c : cases)
    {
        rebuildPool (c.streaming, c.polyphony);
        ASSERT_EQ (engine.getNumVoices(), c.expected) << c.polyphony;
        for (int i = 0; i < engine.getNumVoices(); ++i)
        {
            ZVoice* voice = engine.getVoice (i);
            ASSERT_NE (voice, nullptr);
            // A streaming pool must hold only ZDSVoice instances, and a memory pool none.
            EXPECT_EQ (dynamic_cast<ZDSVoice*> (voice) != nullptr, c.streaming);
            EXPECT_FALSE (voice->isActive());
        }
        // One past the last index and a negative index both give null rather than a voice.
        EXPECT_EQ (engine.getVoice (c.expected), nullptr);
        EXPECT_EQ (engine.getVoice (-1), nullptr);
    }
}

TEST_F (VoicePoolTest, RenderMixesEveryActiveVoiceIntoTheMainPairAndItsGroupsBus)
{
    rebuildPool (false, 4);
    ZZone* zone = addZone (false, 1000);
    engine.getGroup (0)->settings.outputBus = 1;
    renderBlock (2, 8);

    // Voices 0 and 2, with an idle voice between them, both play the same zone at its root key.
    // Each adds frame k at unity gain.
    ASSERT_TRUE (engine.getVoice (0)->start (zone, 60, 127, 0));
    ASSERT_TRUE (engine.getVoice (2)->start (zone, 60, 127, 0));
    const auto out = renderBlock (4, 100);
    for (int k = 0; k < 100; ++k)
    {
        // Two voices sum to twice the stored sample, e.g. at k = 5 left is 10/32768 and right
        // -12/32768. With outputBus 1, channels 2 and 3 must carry the same mix as 0 and 1.
        const float left = 2.0f * static_cast<float> (k) / 32768.0f;
        const float right = 2.0f * static_cast<float> (-1 - k) / 32768.0f;
        ASSERT_EQ (out[0][static_cast<std::size_t> (k)], left) << k;
        ASSERT_EQ (out[1][static_cast<std::size_t> (k)], right) << k;
        ASSERT_EQ (out[2][static_cast<std::size_t> (k)], left) << k;
        ASSERT_EQ (out[3][static_cast<std::size_t> (k)], right) << k;
    }
}

TEST_F (VoicePoolTest, ReleaseStopAndClearReachTheRightVoices)
{
    rebuildPool (false, 3);
    ZZone* zone = addZone (false, 100000);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (engine.getVoice (i)->start (zone, 60, 127, 0));
    engine.getVoice (1)->setSustained (true);

    // With only the first flag set, just the sustained voice 1 enters release and voice 0 keeps
    // playing.
    engine.releaseVoices (true, false);
    EXPECT_FALSE (engine.getVoice (0)->isReleasing());
    EXPECT_TRUE (engine.getVoice (1)->isReleasing());

    // The second flag releases every voice fast, including voice 1 already in release. 60 frames
    // cover the 44-frame fast release, so all three must be inactive.
    engine.releaseVoices (false, true);
    renderBlock (2, 60); // a fast release is over within 44 frames
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (engine.getVoice (i)->isActive()) << i;

    ASSERT_TRUE (engine.getVoice (0)->start (zone, 60, 127, 0));
    engine.stopAllVoices();
    EXPECT_FALSE (engine.getVoice (0)->isActive());

    // A stolen voice waiting for a note on a zone that goes: clear stops it and forgets the note.
    ASSERT_TRUE (engine.getVoice (0)->start (zone, 60, 127, 0));
    // steal leaves voice 0 waiting for note 62, which start then asks for. clear must stop the
    // voice and drop the pending note, so matchesPending(62, 0) fails and the next block is
    // silent.
    engine.getVoice (0)->steal (zone, 62, 127, 0);
    engine.getVoice (0)->start (zone, 62, 127, 0);
    engine.clear();
    EXPECT_FALSE (engine.getVoice (0)->isActive());
    EXPECT_FALSE (engine.getVoice (0)->matchesPending (62, 0));
    const auto out = renderBlock (2, 64);
    for (float v : out[0])
        ASSERT_EQ (v, 0.0f);
}

// Voice 1 of a two-voice streaming pool plays a file 20 blocks long, rendered in 64-frame pieces.
// Before each piece the test waits for the worker to answer the read request. Every left sample
// must equal its frame index over 32768, so a late or misplaced block shows as a wrong value.
TEST_F (VoicePoolTest, WorkerFeedsStreamingPoolVoices)
{
    const int blockFrames = 256;
    rebuildPool (true, 2, blockFrames);
    ZZone* zone = addZone (true, 20 * blockFrames, blockFrames);
    renderBlock (2, 8);

    auto* voice = dynamic_cast<ZDSVoice*> (engine.getVoice (1));
    ASSERT_NE (voice, nullptr);
    ASSERT_TRUE (voice->start (zone, 60, 127, 0));

    const int chunk = 64;
    // Stops one chunk before frame 18 * 256 = 4608, inside the 5120-frame file.
    for (int at = 0; at + chunk < 18 * blockFrames; at += chunk)
    {
        ASSERT_TRUE (waitUntilServiced (*voice)) << "a request was never serviced";
        const auto out = renderBlock (2, chunk);
        for (int k = 0; k < chunk; ++k)
            ASSERT_EQ (out[0][static_cast<std::size_t> (k)], static_cast<float> (at + k) / 32768.0f) << at + k;
    }
}

// At depth 1 and 5 Hz, the increment must leave 1.0 at some point within 40 blocks of 64 frames,
// about 58 ms.
TEST_F (VoicePoolTest, PitchLfoDetuneEndsWhenItsDepthDropsToZero)
{
    rebuildPool (false, 2);
    ZZone* zone = addZone (false, 200000);
    engine.settings.lfoTarget = LfoTarget::pitch;
    engine.settings.lfoRate = 5.0f;
    engine.settings.lfoDepth = 1.0f;
    engine.updateParameters();

    ZVoice* voice = engine.getVoice (0);
    ASSERT_TRUE (voice->start (zone, 60, 127, 0));
    bool detuned = false;
    for (int block = 0; block < 40; ++block)
    {
        renderBlock (2, 64);
        detuned = detuned || voice->getIncrement() != 1.0;
    }
    ASSERT_TRUE (detuned);

    // Depth changes here without another updateParameters call, yet a two-frame render must
    // already bring the increment back to exactly 1.0.
    engine.settings.lfoDepth = 0.0f;
    renderBlock (2, 2);
    EXPECT_EQ (voice->getIncrement(), 1.0);
}

// serviceStreams is called directly instead of waiting for the worker. With diskStreaming 0 it
// must leave the start request pending, and once streaming is back on the next call must service
// it.
TEST_F (VoicePoolTest, StreamServiceWaitsWhileDiskStreamingIsOff)
{
    const int blockFrames = 256;
    rebuildPool (true, 1, blockFrames);
    ZZone* zone = addZone (true, 20 * blockFrames, blockFrames);
    auto* voice = dynamic_cast<ZDSVoice*> (engine.getVoice (0));
    ASSERT_NE (voice, nullptr);

    engine.settings.diskStreaming = 0;
    ASSERT_TRUE (voice->start (zone, 60, 127, 0));
    engine.serviceStreams();
    EXPECT_TRUE (voice->hasPendingRequest());

    engine.settings.diskStreaming = 1;
    engine.serviceStreams();
    EXPECT_FALSE (voice->hasPendingRequest());
}

// Voices started out of pool order both sound; voices that end leave the render, and sound again when restarted.
TEST_F (VoicePoolTest, VoicesSoundFromStartToEndWhateverOrderTheyStartIn)
{
    rebuildPool (false, 4);
    ZZone* zone = addZone (false, 50);
    // Turns a summed frame index into the float that a 16-bit sample of that value gives.
    const auto level = [] (int frameSum) { return static_cast<float> (frameSum) / 32768.0f; };

    // Voice 3 starts first and plays 10 frames, then voice 1 joins. The next block therefore sums
    // frame 10 + k from voice 3 and frame k from voice 1. After 100 more frames both have passed
    // the 50-frame end and must be inactive and silent. Restarting voice 3 plays from frame 0
    // again.
    ASSERT_TRUE (engine.getVoice (3)->start (zone, 60, 127, 0));
    auto out = renderBlock (2, 10);
    ASSERT_TRUE (engine.getVoice (1)->start (zone, 60, 127, 0));
    out = renderBlock (2, 10);
    for (int k = 0; k < 10; ++k)
        ASSERT_EQ (out[0][static_cast<std::size_t> (k)], level (10 + k + k)) << k;

    out = renderBlock (2, 100);
    EXPECT_EQ (out[0].back(), 0.0f);
    EXPECT_FALSE (engine.getVoice (1)->isActive());
    EXPECT_FALSE (engine.getVoice (3)->isActive());

    ASSERT_TRUE (engine.getVoice (3)->start (zone, 60, 127, 0));
    out = renderBlock (2, 5);
    for (int k = 0; k < 5; ++k)
        ASSERT_EQ (out[0][static_cast<std::size_t> (k)], level (k)) << k;
}
