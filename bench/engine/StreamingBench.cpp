// Streaming throughput: streaming voices rendered together with the refills they ask for (one service pass of the
// worker per rendered block, run on the benchmark thread), reported as the counter "vsMemory": that time relative
// to rendering the same notes from memory, both measured in this run. Arguments: voices and stream block length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <type_traits>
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
// Each timed iteration renders this many frames for every voice, then runs the refill pass.
constexpr int blockFrames = 512;
// Three seconds at 44.1 kHz. The zones loop from frame 1000 to soundFrames - 4, which is frame
// 132296.
constexpr std::size_t soundFrames = 3 * 44100;

double seconds (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Renders one block frame by frame, advancing every voice one frame per step. The outputs are
// summed so the work cannot be optimised away. For streaming voices with service set, each voice's
// serviceRequest runs after the block, inside the timed span, so refills count toward the
// streaming time. if constexpr keeps that call out of the ZVoice instantiation.
template <typename Voice>
double renderBlock (std::vector<std::unique_ptr<Voice>>& voices, bool service)
{
    const auto start = std::chrono::steady_clock::now();
    float sum = 0.0f;
    for (int k = 0; k < blockFrames; ++k)
        for (auto& voice : voices)
        {
            float l, r;
            // Only frames the voice reports as rendered are added to the sum.
            if (voice->render (l, r))
                sum += l + r;
        }

    if constexpr (std::is_same_v<Voice, ZDSVoice>)
        if (service)
            for (auto& voice : voices)
                voice->serviceRequest();

    benchmark::DoNotOptimize (sum);
    return seconds (start);
}

void streamVoices (benchmark::State& state)
{
    const auto voiceCount = static_cast<int> (state.range (0));
    const auto streamFrames = static_cast<int> (state.range (1));
    TempDir dir;
    ZInstrument engine;
    engine.setSampleRate (44100.0f);
    setUnityVelocity (engine);
    engine.settings.interpolation = Interpolation::high;

    const auto wav = WavWriter().format (2, 16).samples (curvedSamples (soundFrames, 2));
    auto looped = [] (ZZone& z) {
        z.settings.rootKey = 60;
        z.settings.playMode = PlayMode::loop;
        z.settings.loopStart = std::uint64_t { 1000 };
        z.settings.loopEnd = std::uint64_t { soundFrames - 4 };
    };
    // Each zone is made under the storage setting applied just before it: the first zone from
    // memory, the second streamed.
    setEngineStorage (engine, false, true, streamFrames);
    auto memoryZone = makeUnityZone (engine, dir, "m.wav", wav, looped);
    setEngineStorage (engine, true, true, streamFrames);
    auto streamedZone = makeUnityZone (engine, dir, "s.wav", wav, looped);

    std::vector<std::unique_ptr<ZVoice>> memory;
    std::vector<std::unique_ptr<ZDSVoice>> streamed;
    for (int v = 0; v < voiceCount; ++v)
    {
        // Notes cycle through 55 to 66, so with 32 or 128 voices several voices play the same
        // note.
        const auto note = static_cast<std::uint8_t> (55 + v % 12);
        memory.push_back (std::make_unique<ZVoice> (engine));
        memory.back()->start (memoryZone.get(), note, 127, 0);
        streamed.push_back (std::make_unique<ZDSVoice> (engine));
        ZDSVoice::allocateStreamBuffers (*streamed.back(), engine.settings);
        streamed.back()->start (streamedZone.get(), note, 127, 0);
        // One service pass happens before timing, so its cost stays out of every iteration.
        streamed.back()->serviceRequest();
    }

    double streamingTime = 0.0, memoryTime = 0.0;
    for (auto _ : state)
    {
        streamingTime += renderBlock (streamed, true);
        state.PauseTiming();
        // The framework's timer is paused here, but memoryTime still adds this block's own clock
        // reading.
        memoryTime += renderBlock (memory, false);
        state.ResumeTiming();
    }

    // For example, 1000 iterations of 512 frames with 32 voices gives 16,384,000 voice frames,
    // divided by the streaming time.
    const double frames = static_cast<double> (state.iterations()) * blockFrames * voiceCount;
    state.counters["voiceFramesPerSecond"] = frames / streamingTime;
    state.counters["vsMemory"] = streamingTime / memoryTime;
}
} // namespace

// Six runs: three voice counts times two stream block lengths. 44100 frames is one second at the
// engine's rate.
BENCHMARK (streamVoices)
    ->ArgsProduct ({ { 1, 32, 128 }, { 4096, 44100 } })
    ->ArgNames ({ "voices", "streamFrames" })
    ->Unit (benchmark::kMicrosecond);
