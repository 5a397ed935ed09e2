#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/ZDSVoice.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/VoiceTestZones.h"
#include "tests/support/WavWriter.h"

namespace
{
constexpr int blockFrames = 64;
constexpr int polyphony = 8;
constexpr int soundFrames = 60 * blockFrames;

bool waitUntilServiced (const ZInstrument& engine)
{
    for (int tries = 0; tries < 20000; ++tries)
    {
        bool pending = false;
        for (int i = 0; i < engine.getNumVoices(); ++i)
            pending = pending || static_cast<const ZDSVoice*> (engine.getVoice (i))->hasPendingRequest();
        if (! pending)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

ZZone* reload (ZInstrument& engine, const TempDir& dir, int round)
{
    engine.clear();
    setEngineStorage (engine, true, true, blockFrames);
    engine.settings.polyphony = polyphony;
    engine.rebuildVoicePool();

    ZGroup* group = engine.addGroup ("g");
    engine.activateGroup (group);
    auto zone = makeUnityZone (engine, dir, "round" + std::to_string (round) + ".wav",
                               WavWriter().format (2, 16).samples (frameIndexSamples (soundFrames, 2)),
                               [] (ZZone& z) { z.settings.rootKey = 60; });
    ZZone* raw = zone.release();
    group->addZone (raw);
    return raw;
}
} // namespace

// The shared worker streams an engine's voices while other engines are created and destroyed on another thread,
// notes restart while their blocks may be in the middle of a refill, and the instrument is torn down and rebuilt
// between rounds. Every frame a voice plays is the right one, or silence where its block came late.
TEST (StreamingConcurrency, VoicesStreamWhileEnginesComeAndGoAndTheInstrumentReloads)
{
    TempDir dir;
    ZInstrument engine;
    engine.setSampleRate (44100.0f);
    setUnityVelocity (engine);

    std::atomic<bool> finished { false };
    std::atomic<int> enginesMade { 0 };
    std::thread churn ([&] {
        while (! finished.load())
        {
            ZInstrument other;
            float left[16] = {}, right[16] = {};
            float* channels[] = { left, right };
            other.renderBlock (channels, 2, 16);
            enginesMade.fetch_add (1);
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        ZZone* zone = reload (engine, dir, round);
        std::vector<int> framesPlayed (polyphony, 0);

        for (int i = 0; i < polyphony; ++i)
            ASSERT_TRUE (engine.getVoice (i)->start (zone, 60, 127, 0));

        for (int k = 0; k < 30 * blockFrames; ++k)
        {
            for (int i = 0; i < polyphony; ++i)
            {
                ZVoice* voice = engine.getVoice (i);

                // Restart some notes at once, whatever the worker is doing with their blocks.
                if (k % (97 + 13 * i) == 0 && k > 0)
                {
                    voice->stop();
                    ASSERT_TRUE (voice->start (zone, 60, 127, 0));
                    framesPlayed[static_cast<std::size_t> (i)] = 0;
                }

                float l = 0.0f, r = 0.0f;
                ASSERT_TRUE (voice->render (l, r));
                const int frame = framesPlayed[static_cast<std::size_t> (i)]++;
                const float expectedLeft = static_cast<float> (frame) / 32768.0f;
                const float expectedRight = static_cast<float> (-1 - frame) / 32768.0f;
                ASSERT_TRUE ((l == expectedLeft && r == expectedRight) || (l == 0.0f && r == 0.0f))
                    << "round " << round << " voice " << i << " frame " << frame << ": " << l;
            }
        }

        // Once the worker has caught up, what follows is the stream itself.
        ASSERT_TRUE (waitUntilServiced (engine)) << "round " << round;
        for (int k = 0; k < blockFrames / 2; ++k)
            for (int i = 0; i < polyphony; ++i)
            {
                float l = 0.0f, r = 0.0f;
                ASSERT_TRUE (engine.getVoice (i)->render (l, r));
                const int frame = framesPlayed[static_cast<std::size_t> (i)]++;
                ASSERT_EQ (l, static_cast<float> (frame) / 32768.0f) << "round " << round << " voice " << i;
            }
    }

    while (enginesMade.load() == 0)
        std::this_thread::yield();
    finished = true;
    churn.join();
}
