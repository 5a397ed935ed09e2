// Cost of a block against the size of the voice pool: an engine with `sounding` voices playing (0: idle) in a pool
// of `pool` voices, reported as the counter "vsSmallPool": its time relative to the same notes in a pool just large
// enough for them (at least one voice), both rendered in this run. A block should cost what its sounding voices
// cost, whatever the pool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "engine/SettingsEnums.h"
#include "tests/support/LoopedSoundEngine.h"
#include "tests/support/VoiceTestZones.h"

namespace
{
constexpr int blockFrames = 512;
constexpr int framesPerRun = 48000 / 10;
constexpr std::uint64_t soundFrames = 44100;

double secondsToRender (LoopedSoundEngine& player)
{
    const auto start = std::chrono::steady_clock::now();
    player.render (framesPerRun, blockFrames);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void poolSize (benchmark::State& state)
{
    const auto pool = static_cast<int> (state.range (0));
    const auto sounding = static_cast<int> (state.range (1));
    const auto sound = curvedSamples (soundFrames, 2);

    LoopedSoundEngine large (48000.0f, pool, Interpolation::high, sound, 0, soundFrames - 4);
    LoopedSoundEngine small (48000.0f, std::max (1, sounding), Interpolation::high, sound, 0, soundFrames - 4);
    for (int v = 0; v < sounding; ++v)
    {
        large.noteOn (48 + v);
        small.noteOn (48 + v);
    }

    double largeTime = 0.0, smallTime = 0.0;
    for (auto _ : state)
    {
        largeTime += secondsToRender (large);
        smallTime += secondsToRender (small);
    }
    state.counters["vsSmallPool"] = largeTime / smallTime;
}
} // namespace

BENCHMARK (poolSize)
    ->ArgsProduct ({ { 32, 320, 1024 }, { 0, 8 } })
    ->ArgNames ({ "pool", "sounding" })
    ->Unit (benchmark::kMillisecond);
