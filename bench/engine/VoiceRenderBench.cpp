// Render cost of memory-mode voices, reported as the counter "vsCopy": the time the voices take to render a block
// relative to a plain copy of the same number of stereo frames, both measured in this run. Arguments: active
// voices (1, 32, 256) and interpolation kernel (0 linear, 1 Hermite, 2 optimal). The sound plays at 44,100 Hz on a
// 48,000 Hz engine, so every read is fractional and the kernel runs on every frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"
#include "engine/ZVoice.h"
#include "engine/ZZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/VoiceTestZones.h"
#include "tests/support/WavWriter.h"

namespace
{
constexpr int blockFrames = 512;
constexpr std::size_t soundFrames = 44100;

double seconds (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void renderVoices (benchmark::State& state)
{
    const auto voiceCount = static_cast<int> (state.range (0));
    TempDir dir;
    ZInstrument engine;
    engine.setSampleRate (48000.0f);
    setEngineStorage (engine, false, true, 1024);
    setUnityVelocity (engine);
    engine.settings.interpolation = static_cast<std::int32_t> (state.range (1));

    auto zone = makeUnityZone (engine, dir, "s.wav", WavWriter().format (2, 16).samples (curvedSamples (soundFrames, 2)),
                               [] (ZZone& z) {
                                   z.settings.rootKey = 60;
                                   z.settings.playMode = PlayMode::loop;
                                   z.settings.loopStart = std::uint64_t { 0 };
                                   z.settings.loopEnd = std::uint64_t { soundFrames - 4 };
                               });

    std::vector<std::unique_ptr<ZVoice>> voices;
    for (int v = 0; v < voiceCount; ++v)
    {
        voices.push_back (std::make_unique<ZVoice> (engine));
        voices.back()->start (zone.get(), static_cast<std::uint8_t> (60 + v % 5), 127, 0);
    }

    // The baseline reads the same sample data as floats and copies it frame by frame into the output.
    std::vector<float> source (2 * soundFrames);
    for (std::size_t i = 0; i < soundFrames; ++i)
        zone->readPreloadFrame (i, source[2 * i], source[2 * i + 1]);

    std::vector<float> left (blockFrames), right (blockFrames), copied (2 * blockFrames);
    double voiceTime = 0.0, copyTime = 0.0;
    std::size_t copyAt = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < blockFrames; ++k)
        {
            float sumLeft = 0.0f, sumRight = 0.0f;
            for (auto& voice : voices)
            {
                float l, r;
                if (voice->render (l, r))
                {
                    sumLeft += l;
                    sumRight += r;
                }
            }
            left[static_cast<std::size_t> (k)] = sumLeft;
            right[static_cast<std::size_t> (k)] = sumRight;
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        voiceTime += seconds (start);

        state.PauseTiming();
        const auto copyStart = std::chrono::steady_clock::now();
        for (int v = 0; v < voiceCount; ++v)
        {
            copyAt = (copyAt + 2 * blockFrames) % (source.size() - 2 * blockFrames);
            std::memcpy (copied.data(), source.data() + copyAt, copied.size() * sizeof (float));
            benchmark::DoNotOptimize (copied.data());
            benchmark::ClobberMemory();
        }
        copyTime += seconds (copyStart);
        state.ResumeTiming();
    }

    const double frames = static_cast<double> (state.iterations()) * blockFrames * voiceCount;
    state.counters["voiceFramesPerSecond"] = frames / voiceTime;
    state.counters["vsCopy"] = voiceTime / copyTime;
}
} // namespace

BENCHMARK (renderVoices)
    ->ArgsProduct ({ { 1, 32, 256 }, { Interpolation::low, Interpolation::mid, Interpolation::high } })
    ->ArgNames ({ "voices", "kernel" })
    ->Unit (benchmark::kMicrosecond);
