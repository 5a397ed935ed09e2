/*
 * Checks ZDSVoice, a voice that reads sample data in blocks, against ZVoice playing the same file
 * from memory, requiring equal output frame by frame. The fixture writes WAV files at a file rate
 * chosen so that key 60 plays at a given increment. It sets the engine's storage mode, sample
 * format and block size before each zone is made. Streaming voices get their buffers from
 * allocateStreamBuffers under the engine settings current at that call. serviceRequest stands in
 * for the worker that delivers blocks, and is called every frame or at longer intervals. The tests
 * cover notes, loops, crossfaded loops, request timing with legato re-targets, late blocks and
 * zones a voice must refuse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZDSVoice.h"
#include "engine/ZInstrument.h"
#include "engine/ZVoice.h"
#include "engine/ZZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/VoiceTestZones.h"
#include "tests/support/WavWriter.h"

namespace
{
constexpr float engineRate = 44100.0f;

// File rates that give these increments at the root key on a 44,100 Hz engine.
int fileRateFor (double increment)
{
    // Rounded to the nearest hertz: increments of 0.5, 1.5 and 2.7 give 22,050, 66,150 and 119,070
    // Hz.
    return static_cast<int> (increment * engineRate + 0.5);
}

// One test source: its length, its channel count, its playback increment at the root key, and
// whether it is stored as int16 or float.
struct Source
{
    int frames, channels;
    double increment;
    bool int16;
};

class StreamingVoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // fileRateFor assumes this rate.
        engine.setSampleRate (engineRate);
        setUnityVelocity (engine);
    }

    // Storage is set on the engine before each zone is made, so the memory and streamed zones of
    // one Source differ only in that setting.
    std::unique_ptr<ZZone> zone (bool streaming, const Source& s, int blockFrames, const std::function<void (ZZone&)>& edit)
    {
        setEngineStorage (engine, streaming, s.int16, blockFrames);
        const auto samples = frameIndexSamples (static_cast<std::size_t> (s.frames), s.channels);
        const auto wav = WavWriter().format (s.channels, 16, fileRateFor (s.increment)).samples (samples);
        // The counter keeps the file names unique within dir.
        return makeUnityZone (engine, dir, "z" + std::to_string (++files) + ".wav", wav, [&] (ZZone& z) {
            z.settings.rootKey = 60;
            // Reads near the end would see the memory copy's last frame repeated and the stream's silence.
            z.settings.endFrame = static_cast<std::uint64_t> (s.frames - 3);
            // Runs after the defaults, so a test can override the root key or end frame.
            if (edit)
                edit (z);
        });
    }

    std::unique_ptr<ZDSVoice> streamingVoice()
    {
        auto voice = std::make_unique<ZDSVoice> (engine);
        // Buffers are sized from engine.settings as they are now, that is, from the last
        // setEngineStorage call.
        ZDSVoice::allocateStreamBuffers (*voice, engine.settings);
        return voice;
    }

    TempDir dir;
    ZInstrument engine;
    int files = 0;
};

// Renders both voices until the reference stops; the streaming voice is serviced every `serviceEvery` frames, as a
// worker that keeps up would be.
void expectSameOutput (ZVoice& reference, ZDSVoice& streamed, int serviceEvery, int maxFrames, const std::string& label)
{
    for (int k = 0; k < maxFrames; ++k)
    {
        float ml = 0.0f, mr = 0.0f, sl = 0.0f, sr = 0.0f;
        const bool m = reference.render (ml, mr);
        const bool s = streamed.render (sl, sr);
        // Both voices must stop on the same frame; comparison ends when the reference stops.
        ASSERT_EQ (m, s) << label << " frame " << k;
        if (! m)
            return;
        // Exact equality: the streamed path must reproduce the memory path bit for bit.
        ASSERT_EQ (ml, sl) << label << " frame " << k;
        ASSERT_EQ (mr, sr) << label << " frame " << k;

        // Services after every serviceEvery rendered frames, counting from 1.
        if ((k + 1) % serviceEvery == 0)
            streamed.serviceRequest();
    }
}
} // namespace

TEST_F (StreamingVoiceTest, StreamedNotePlaysExactlyLikeTheSameNoteInMemory)
{
    for (int blockFrames : { 2, 3, 64, 257 })
        for (int channels : { 1, 2 })
            for (bool int16 : { true, false })
                for (double increment : { 1.0, 0.5, 1.5, 2.7 })
                {
                    // For example, 2-frame blocks run only increments 1.0 and 0.5, and 3-frame
                    // blocks skip only 2.7.
                    if (increment >= static_cast<double> (blockFrames) - 0.5)
                        continue; // a block must last more than one output frame for its edges to be read

                    // Twenty blocks plus 40 frames, so the note crosses many block boundaries and
                    // ends mid-block.
                    const Source source { 20 * blockFrames + 40, channels, increment, int16 };
                    auto memoryZone = zone (false, source, blockFrames, {});
                    auto streamedZone = zone (true, source, blockFrames, {});
                    const int prompt = 1;
                    // Roughly the output frames that consume blockFrames - 3 source frames, the
                    // latest servicing can come: 64-frame blocks at 2.7 give 22, while small
                    // blocks fall back to 1.
                    const int late = std::max (1, static_cast<int> ((blockFrames - 3) / increment));

                    for (int serviceEvery : { prompt, late })
                    {
                        ZVoice reference (engine);
                        auto streamed = streamingVoice();
                        ASSERT_TRUE (reference.start (memoryZone.get(), 60, 127, 0));
                        ASSERT_TRUE (streamed->start (streamedZone.get(), 60, 127, 0));
                        const auto label = "N " + std::to_string (blockFrames) + " ch " + std::to_string (channels)
                                           + (int16 ? " int16" : " float") + " inc " + std::to_string (increment)
                                           + " service " + std::to_string (serviceEvery);
                        // The 100-fold cap only bounds the loop; the reference stops long before
                        // it.
                        expectSameOutput (reference, *streamed, serviceEvery, 100 * source.frames, label);
                        ASSERT_FALSE (streamed->isActive()) << label;
                    }
                }
}

TEST_F (StreamingVoiceTest, StreamedLoopPlaysExactlyLikeTheSameLoopInMemory)
{
    for (int blockFrames : { 2, 3, 64, 257 })
        for (std::uint64_t loopLength : { std::uint64_t { 1 }, std::uint64_t { 5 }, static_cast<std::uint64_t> (blockFrames),
                                          static_cast<std::uint64_t> (blockFrames * 5 / 2) })
            for (int channels : { 1, 2 })
                for (bool int16 : { true, false })
                {
                    const Source source { 20 * blockFrames + 40, channels, 1.0, int16 };
                    auto loopAt = [&] (ZZone& z) {
                        z.settings.playMode = PlayMode::loop;
                        // The loop starts at frame 7, off any block boundary; it lasts 1 frame, 5
                        // frames, one block or two and a half blocks.
                        z.settings.loopStart = std::uint64_t { 7 };
                        z.settings.loopEnd = 7 + loopLength;
                    };
                    auto memoryZone = zone (false, source, blockFrames, loopAt);
                    auto streamedZone = zone (true, source, blockFrames, loopAt);

                    ZVoice reference (engine);
                    auto streamed = streamingVoice();
                    ASSERT_TRUE (reference.start (memoryZone.get(), 60, 127, 0));
                    ASSERT_TRUE (streamed->start (streamedZone.get(), 60, 127, 0));
                    const auto label = "N " + std::to_string (blockFrames) + " loop " + std::to_string (loopLength)
                                       + " ch " + std::to_string (channels) + (int16 ? " int16" : " float");
                    // Twelve blocks of output with servicing every frame; the loop never ends, so
                    // the voice must still be active afterwards.
                    expectSameOutput (reference, *streamed, 1, 12 * blockFrames, label);
                    EXPECT_TRUE (streamed->isActive()) << label;
                }
}

TEST_F (StreamingVoiceTest, CrossfadedLoopPlaysTheZoneStreamBlockAfterBlock)
{
    for (int blockFrames : { 64, 300 })
        for (int channels : { 1, 2 })
            for (bool int16 : { true, false })
            {
                // A 4,800-frame crossfade over a 6,000-frame loop that starts after 5,000 frames.
                const Source source { 12000, channels, 1.0, int16 };
                auto crossfaded = [] (ZZone& z) {
                    z.settings.playMode = PlayMode::loop;
                    z.settings.loopStart = std::uint64_t { 5000 };
                    z.settings.loopEnd = std::uint64_t { 11000 };
                    z.settings.startFrame = std::uint64_t { 4000 };
                    z.settings.loopCrossfade = 1;
                };
                auto played = zone (true, source, blockFrames, crossfaded);
                // A second zone of the same file, read directly to build the expected stream, so
                // the played zone is not used for it.
                auto reader = zone (true, source, blockFrames, crossfaded);

                // The stream the voice should play: the zone's blocks, each continuing where the last ended.
                const auto frameSamples = static_cast<std::size_t> (channels);
                const auto blockSamples = static_cast<std::size_t> (blockFrames) * frameSamples;
                std::vector<float> stream;
                std::uint64_t position = reader->settings.startFrame;
                // 28,000 / blockFrames blocks: 437 for 64-frame blocks and 93 for 300-frame
                // blocks, covering the 4,000-frame start and more than one pass of the loop.
                const int blocks = 2 * 14000 / blockFrames;
                for (int b = 0; b < blocks; ++b)
                {
                    std::vector<std::int16_t> i16 (blockSamples);
                    std::vector<float> f32 (blockSamples);
                    // Each streamRead returns the position where the next block continues.
                    position = int16 ? reader->streamRead (position, i16.data()) : reader->streamRead (position, f32.data());
                    for (std::size_t i = 0; i < blockSamples; ++i)
                        stream.push_back (int16 ? static_cast<float> (i16[i]) / 32768.0f : f32[i]);
                }

                auto streamed = streamingVoice();
                ASSERT_TRUE (streamed->start (played.get(), 60, 127, 0));
                // Renders one block fewer than were read, so every frame compared has an expected
                // value.
                const int frames = (blocks - 1) * blockFrames;
                for (int k = 0; k < frames; ++k)
                {
                    float l, r;
                    ASSERT_TRUE (streamed->render (l, r));
                    const auto at = static_cast<std::size_t> (k) * frameSamples;
                    ASSERT_EQ (l, stream[at]) << "N " << blockFrames << " frame " << k;
                    // Compares the right output with the last sample of the frame, which for mono
                    // is the same sample as the left.
                    ASSERT_EQ (r, stream[at + frameSamples - 1]) << "N " << blockFrames << " frame " << k;
                    streamed->serviceRequest();
                }
            }
}

TEST_F (StreamingVoiceTest, RequestsFollowTheBlocksAndLegatoKeepsTheStream)
{
    // With 16-frame int16 blocks at increment 1, the expected value at frame 2n is 2n/32,768.
    const int n = 16;
    const Source source { 40 * n, 1, 1.0, true };
    auto streamedZone = zone (true, source, n, {});
    auto streamed = streamingVoice();

    ASSERT_TRUE (streamed->start (streamedZone.get(), 60, 127, 0));
    EXPECT_TRUE (streamed->hasPendingRequest()) << "the start asks for both halves";
    streamed->serviceRequest();
    EXPECT_FALSE (streamed->hasPendingRequest());

    float l, r;
    // The first n frames come from the preload, so they raise no request.
    for (int k = 0; k < n; ++k)
        streamed->render (l, r);
    EXPECT_FALSE (streamed->hasPendingRequest()) << "leaving the preload asks for nothing";

    // The next n frames leave half 0, which raises its refill request.
    for (int k = 0; k < n; ++k)
        streamed->render (l, r);
    EXPECT_TRUE (streamed->hasPendingRequest()) << "leaving half 0 asks for its refill";
    streamed->serviceRequest();

    // A re-target keeps the stream: no new request, and the frames go on from where they were.
    ASSERT_TRUE (streamed->start (streamedZone.get(), 62, 127, 0));
    EXPECT_FALSE (streamed->hasPendingRequest());
    streamed->render (l, r);
    EXPECT_EQ (l, static_cast<float> (2 * n) / 32768.0f);
}

TEST_F (StreamingVoiceTest, LateBlockPlaysSilenceNotAnEarlierNote)
{
    const int n = 32;
    // The first note plays 3n frames with prompt servicing, so the halves hold its frames when it
    // stops.
    auto first = zone (true, Source { 20 * n, 1, 1.0, true }, n, {});
    setEngineStorage (engine, true, true, n);
    // A constant 8,192 reads as 0.25, distinguishing the second note from the first.
    auto second = makeUnityZone (engine, dir, "constant.wav", WavWriter().format (1, 16).samples (constantSamples (20 * n, 1, 8192)),
                                 [] (ZZone& z) { z.settings.rootKey = 60; });

    auto streamed = streamingVoice();
    ASSERT_TRUE (streamed->start (first.get(), 60, 127, 0));
    float l, r;
    for (int k = 0; k < 3 * n; ++k)
    {
        streamed->render (l, r);
        streamed->serviceRequest();
    }
    streamed->stop();

    // The second note's blocks are not delivered yet: the halves still hold the first note's frames.
    ASSERT_TRUE (streamed->start (second.get(), 60, 127, 0));
    // The first n frames of the second note are already 0.25, before any of its blocks are
    // serviced.
    for (int k = 0; k < n; ++k)
    {
        ASSERT_TRUE (streamed->render (l, r));
        ASSERT_EQ (l, 0.25f) << k;
    }
    // The following n frames must be silence, not the first note's frames still in the halves.
    for (int k = 0; k < n; ++k)
    {
        ASSERT_TRUE (streamed->render (l, r));
        ASSERT_EQ (l, 0.0f) << k;
    }

    // Once serviced, the second note's block plays.
    streamed->serviceRequest();
    ASSERT_TRUE (streamed->render (l, r));
    EXPECT_EQ (l, 0.25f);
}

TEST_F (StreamingVoiceTest, VoiceRefusesAZoneItsHalvesDoNotFit)
{
    const Source source { 400, 2, 1.0, true };
    auto longer = zone (true, source, 64, {});
    auto floats = zone (true, Source { 400, 2, 1.0, false }, 32, {});
    auto memory = zone (false, source, 32, {});

    // The voice's halves are sized for 32-frame int16 blocks.
    setEngineStorage (engine, true, true, 32);
    auto streamed = streamingVoice();
    // It must refuse a zone with 64-frame blocks, a float zone and a memory zone, and stay
    // inactive after all three.
    EXPECT_FALSE (streamed->start (longer.get(), 60, 127, 0));
    EXPECT_FALSE (streamed->start (floats.get(), 60, 127, 0));
    EXPECT_FALSE (streamed->start (memory.get(), 60, 127, 0));
    EXPECT_FALSE (streamed->isActive());
}

TEST_F (StreamingVoiceTest, ReTargetedStreamKeepsPlayingLikeTheMemoryNote)
{
    // Re-targets around the first crossing into a stream block, where the frame before the block is read.
    const int n = 64;
    engine.settings.voiceMode = VoiceMode::mono;
    engine.settings.glideTime = 0.0f;
    const Source source { 20 * n, 2, 0.5, false };
    auto memoryZone = zone (false, source, n, {});
    auto streamedZone = zone (true, source, n, {});

    // At increment 0.5, 2n output frames reach source frame n, where the first stream block
    // begins; the re-target falls within four frames on either side of it.
    for (int retargetAt = 2 * n - 4; retargetAt <= 2 * n + 4; ++retargetAt)
    {
        ZVoice reference (engine);
        auto streamed = streamingVoice();
        ASSERT_TRUE (reference.start (memoryZone.get(), 60, 127, 0));
        ASSERT_TRUE (streamed->start (streamedZone.get(), 60, 127, 0));
        // Servicing right after the start delivers both halves before any frame is rendered.
        streamed->serviceRequest();

        for (int k = 0; k < retargetAt; ++k)
        {
            float l, r;
            reference.render (l, r);
            streamed->render (l, r);
            streamed->serviceRequest();
        }

        // Both voices re-target to key 62 on the same frame and must then agree for 4n frames.
        ASSERT_TRUE (reference.start (memoryZone.get(), 62, 127, 0));
        ASSERT_TRUE (streamed->start (streamedZone.get(), 62, 127, 0));
        expectSameOutput (reference, *streamed, 1, 4 * n, "re-target at " + std::to_string (retargetAt));
    }
}
