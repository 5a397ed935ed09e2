#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/StreamWorker.h"
#include "engine/ZDSVoice.h"
#include "engine/ZInstrument.h"
#include "tests/support/TempDir.h"
#include "tests/support/VoiceTestZones.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

namespace
{
constexpr int rampFrames = 6000;
constexpr int noteOn = 0x90;
constexpr int noteOff = 0x80;

std::vector<std::int16_t> rampRecord (int channels)
{
    std::vector<std::int16_t> out;
    for (auto v : frameIndexSamples (rampFrames, channels))
        out.push_back (static_cast<std::int16_t> (v));
    return out;
}

// Two zones over a frame-index ramp: keys 0-63 play it straight (root 60), keys 64-127 loop frames 1,000-1,700
// (root 72). Samples embedded in the file or in WAV files beside it.
std::string writeInstrument (const TempDir& dir, const std::string& name, bool embedded, bool streaming, int blockFrames,
                             bool int16, int channels)
{
    const auto wav = dir.file (name + ".wav");
    WavWriter().format (channels, 16).samples (frameIndexSamples (rampFrames, channels)).write (wav);

    ZqxWriter writer;
    writer.embedded (embedded)
        .instrumentSettings ([&] (ZInstrumentSettings& s) {
            s.savedDiskStreaming = streaming ? 1 : 0;
            s.savedStreamBufferFrames = blockFrames;
            s.savedUse16BitSamples = int16 ? 1 : 0;
            s.savedPolyphony = 24;
            s.velocityFloorDb = 0;
            s.velocityOffsetDb = 0;
        })
        .group ("g")
        .groupSettings ([] (ZGroupSettings& g) { g.active = 1; });

    auto straight = [] (ZZoneSettings& z) {
        wholeSample (rampFrames) (z);
        z.keyLow = 0;
        z.keyHigh = 63;
        z.endFrame = std::uint64_t { rampFrames - 3 };
    };
    auto looped = [] (ZZoneSettings& z) {
        wholeSample (rampFrames) (z);
        z.keyLow = 64;
        z.keyHigh = 127;
        z.rootKey = 72;
        z.playMode = 2;
        z.loopStart = std::uint64_t { 1000 };
        z.loopEnd = std::uint64_t { 1700 };
    };

    writer.zone (wav, straight);
    if (embedded)
        writer.embeddedSample (EmbeddedRecord::int16 (channels, rampRecord (channels)));
    writer.zone (wav, looped);

    const auto path = dir.file (name + ".zqx");
    writer.write (path);
    return path;
}

bool waitUntilServiced (const ZInstrument& engine)
{
    for (int tries = 0; tries < 20000; ++tries)
    {
        bool pending = false;
        for (int i = 0; i < engine.getNumVoices(); ++i)
            if (auto* voice = dynamic_cast<const ZDSVoice*> (engine.getVoice (i)))
                pending = pending || voice->hasPendingRequest();
        if (! pending)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

struct Block
{
    std::vector<float> left, right;

    explicit Block (int frames) : left (static_cast<std::size_t> (frames)), right (static_cast<std::size_t> (frames)) {}

    void render (ZInstrument& engine)
    {
        float* channels[] = { left.data(), right.data() };
        engine.renderBlock (channels, 2, static_cast<int> (left.size()));
    }
};

// Notes at offsets in a block: {block, offset, type, key}.
struct NoteEvent
{
    int block, offset, type, key;
};

// Straight notes at fractional increments, the looped zone only at whole ones (at fractional increments the memory
// copy reads the frames after the loop end where the stream reads the loop's start).
const NoteEvent song[] = {
    { 1, 0, noteOn, 60 },  { 1, 5, noteOn, 55 },  { 2, 17, noteOn, 63 }, { 2, 40, noteOn, 72 }, { 3, 1, noteOn, 48 },
    { 3, 2, noteOn, 84 },  { 4, 9, noteOn, 58 },  { 4, 10, noteOn, 61 }, { 5, 33, noteOn, 50 }, { 6, 0, noteOn, 62 },
    { 6, 63, noteOn, 59 }, { 8, 3, noteOn, 52 },  { 20, 4, noteOff, 60 }, { 25, 7, noteOff, 72 }, { 30, 0, noteOff, 84 },
    { 40, 11, noteOn, 72 }, { 41, 0, noteOn, 57 },
};
} // namespace

TEST (StreamingEngine, StreamedInstrumentRendersExactlyLikeTheSameInstrumentInMemory)
{
    struct Case
    {
        bool embedded;
        int blockFrames;
        bool int16;
        int channels;
    };
    // Blocks long enough that a block requested inside one render block is serviced before the next one needs it;
    // the shortest blocks are covered voice by voice with the worker driven by hand.
    const Case cases[] = { { false, 256, true, 2 }, { true, 256, true, 1 }, { false, 257, false, 1 },
                           { true, 1000, false, 2 }, { false, 4096, true, 2 } };

    for (const auto& c : cases)
    {
        TempDir dir;
        ZInstrument memory, streamed;
        memory.setSampleRate (44100.0f);
        streamed.setSampleRate (44100.0f);
        ASSERT_TRUE (memory.loadFromFile (writeInstrument (dir, "m", c.embedded, false, c.blockFrames, c.int16, c.channels)));
        ASSERT_TRUE (streamed.loadFromFile (writeInstrument (dir, "s", c.embedded, true, c.blockFrames, c.int16, c.channels)));
        ASSERT_NE (dynamic_cast<ZDSVoice*> (streamed.getVoice (0)), nullptr);

        const int frames = 64;
        Block m (frames), s (frames);
        for (int block = 0; block < 120; ++block)
        {
            for (const auto& e : song)
                if (e.block == block)
                    for (auto* engine : { &memory, &streamed })
                        engine->pushMidi (e.type, 0, e.key, 100, e.offset);

            ASSERT_TRUE (waitUntilServiced (streamed));
            m.render (memory);
            s.render (streamed);
            for (std::size_t k = 0; k < static_cast<std::size_t> (frames); ++k)
            {
                ASSERT_EQ (m.left[k], s.left[k]) << "N " << c.blockFrames << " block " << block << " frame " << k;
                ASSERT_EQ (m.right[k], s.right[k]) << "N " << c.blockFrames << " block " << block << " frame " << k;
            }
        }
    }
}

// Offline, a streaming voice fills a late block itself: with the worker stopped, the streamed render still equals
// the memory render at any render block size and stream length. In real time the same late blocks play as silence
// and are counted.
TEST (StreamingEngine, OfflineRendersNeedNoWorkerAndRealTimeCountsLateBlocks)
{
    const int songFrames = 120 * 64;
    auto play = [&] (ZInstrument& engine, int renderFrames, std::vector<float>& out) {
        out.assign (static_cast<std::size_t> (songFrames), 0.0f);
        Block b (renderFrames);
        for (int start = 0; start + renderFrames <= songFrames; start += renderFrames)
        {
            for (const auto& e : song)
                if (const int at = e.block * 64 + e.offset; at >= start && at < start + renderFrames)
                    engine.pushMidi (e.type, 0, e.key, 100, at - start);
            b.render (engine);
            std::copy (b.left.begin(), b.left.end(), out.begin() + start);
        }
    };

    struct Case
    {
        int streamFrames, renderFrames;
    };
    const Case cases[] = { { 2, 64 }, { 3, 1 }, { 16, 500 }, { 64, 64 }, { 257, 31 } };

    for (const auto& c : cases)
    {
        TempDir dir;
        ZInstrument memory, streamed;
        // Stopped once the engines exist: the first live engine starts the worker.
        stopStreamWorker();
        memory.setSampleRate (44100.0f);
        streamed.setSampleRate (44100.0f);
        ASSERT_TRUE (memory.loadFromFile (writeInstrument (dir, "m", false, false, c.streamFrames, true, 2)));
        ASSERT_TRUE (streamed.loadFromFile (writeInstrument (dir, "s", false, true, c.streamFrames, true, 2)));
        streamed.setNonRealtime (true);

        std::vector<float> expected, actual;
        play (memory, c.renderFrames, expected);
        play (streamed, c.renderFrames, actual);
        for (std::size_t k = 0; k < expected.size(); ++k)
            ASSERT_EQ (expected[k], actual[k]) << "N " << c.streamFrames << " render " << c.renderFrames << " frame " << k;
        EXPECT_EQ (streamed.getStreamUnderruns(), 0u);
    }

    TempDir dir;
    ZInstrument live;
    stopStreamWorker();
    live.setSampleRate (44100.0f);
    ASSERT_TRUE (live.loadFromFile (writeInstrument (dir, "r", false, true, 64, true, 2)));
    live.pushMidi (noteOn, 0, 60, 100, 0);
    Block b (64);
    b.render (live);
    EXPECT_EQ (live.getStreamUnderruns(), 0u);
    for (int block = 0; block < 4; ++block)
        b.render (live);
    startStreamWorker();
    // The preload covered the first block; the three after it came too late, and each counted once.
    EXPECT_EQ (b.left, std::vector<float> (64, 0.0f));
    EXPECT_EQ (live.getStreamUnderruns(), 4u);
}

// Offline, with every kernel, the streamed render equals the memory render across stream block edges of every
// length, for 16-bit and float, mono and stereo sounds, steady notes and released ones.
TEST (StreamingEngine, OfflineStreamedRenderEqualsMemoryForEveryKernel)
{
    struct Case
    {
        int streamFrames;
        bool int16;
        int channels;
    };
    const Case cases[] = { { 3, true, 2 }, { 64, false, 1 }, { 257, true, 1 }, { 1000, false, 2 } };
    const int renderFrames = 100, songFrames = 120 * 64;

    for (const auto& c : cases)
        for (std::int32_t kernel : { Interpolation::low, Interpolation::mid, Interpolation::high })
        {
            TempDir dir;
            ZInstrument memory, streamed;
            std::vector<float> expected, actual;
            for (auto* engine : { &memory, &streamed })
            {
                const bool streaming = engine == &streamed;
                engine->setSampleRate (44100.0f);
                ASSERT_TRUE (engine->loadFromFile (writeInstrument (dir, streaming ? "s" : "m", false, streaming,
                                                                    c.streamFrames, c.int16, c.channels)));
                engine->setNonRealtime (true);
                engine->settings.interpolation = kernel;

                auto& out = streaming ? actual : expected;
                Block b (renderFrames);
                for (int start = 0; start < songFrames; start += renderFrames)
                {
                    for (const auto& e : song)
                        if (const int at = e.block * 64 + e.offset; at >= start && at < start + renderFrames)
                            engine->pushMidi (e.type, 0, e.key, 100, at - start);
                    b.render (*engine);
                    out.insert (out.end(), b.left.begin(), b.left.end());
                    out.insert (out.end(), b.right.begin(), b.right.end());
                }
            }

            ASSERT_GT (std::count_if (expected.begin(), expected.end(), [] (float v) { return v != 0.0f; }), songFrames);
            for (std::size_t k = 0; k < expected.size(); ++k)
                ASSERT_EQ (expected[k], actual[k]) << "N " << c.streamFrames << " kernel " << kernel << " sample " << k;
            EXPECT_EQ (streamed.getStreamUnderruns(), 0u);
        }
}

// The worker keeps servicing streaming voices while the instrument they play is reloaded (with rendering held off,
// as the processor does during a load), while other engines are created and destroyed, and while the last engine
// goes with its voices still streaming.
TEST (StreamingEngine, LoadsAndEngineTeardownWhileVoicesStream)
{
    TempDir dir;
    const std::string files[] = { writeInstrument (dir, "a", false, true, 256, true, 2),
                                  writeInstrument (dir, "b", true, true, 300, false, 1) };

    std::atomic<bool> finished { false };
    std::thread churn ([&] {
        while (! finished.load())
        {
            ZInstrument other;
            Block b (32);
            b.render (other);
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        auto engine = std::make_unique<ZInstrument>();
        engine->setSampleRate (44100.0f);
        std::mutex gate;
        std::condition_variable changed;
        bool loadWanted = false;
        int loads = 0;

        std::thread loader ([&] {
            for (int i = 0; i < 4; ++i)
            {
                std::unique_lock<std::mutex> lock (gate);
                changed.wait (lock, [&] { return loadWanted; });
                // Rendering is held off; the voices of the last instrument may still be streaming.
                EXPECT_TRUE (engine->loadFromFile (files[(round + i) % 2]));
                loadWanted = false;
                ++loads;
                changed.notify_all();
            }
        });

        Block b (64);
        for (int load = 0; load < 4; ++load)
        {
            {
                std::unique_lock<std::mutex> lock (gate);
                loadWanted = true;
                changed.notify_all();
                changed.wait (lock, [&] { return ! loadWanted; });
            }

            b.render (*engine);
            for (int key : { 60, 57, 72, 66, 49 })
                engine->pushMidi (noteOn, 0, key, 100, key % 7);

            float peak = 0.0f;
            for (int block = 0; block < 60; ++block)
            {
                b.render (*engine);
                for (float v : b.left)
                {
                    ASSERT_TRUE (std::isfinite (v));
                    peak = std::max (peak, std::fabs (v));
                }
            }
            EXPECT_GT (peak, 0.0f) << "round " << round << " load " << load;
        }

        loader.join();
        EXPECT_EQ (loads, 4);
        // Destroyed with its notes still streaming.
        engine.reset();
    }

    finished = true;
    churn.join();
}
