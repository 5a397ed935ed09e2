#pragma once

// Timing of one second of audio at 48 kHz passed sample by sample through a process, and its ratio to a baseline
// process timed in the same run.
#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace perSecond
{
constexpr int sampleRate = 48000;

inline const std::vector<float>& noise()
{
    static const std::vector<float> samples = []
    {
        std::vector<float> s (2 * sampleRate);
        std::mt19937 random (23);
        std::uniform_real_distribution<float> level (-0.5f, 0.5f);
        for (auto& v : s)
            v = level (random);
        return s;
    }();
    return samples;
}

// One second of stereo frames (left, right) through process (left, right).
template <typename Process>
double stereoSeconds (Process&& process)
{
    const auto& in = noise();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t n = 0; n < in.size(); n += 2)
    {
        float l = in[n], r = in[n + 1];
        process (l, r);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// The fastest of several runs, for a baseline.
template <typename Process>
double bestOf (int runs, Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    double best = 1.0e9;
    for (int run = 0; run < runs; ++run)
        best = std::min (best, stereoSeconds (process));
    return best;
}

// Times process once per iteration and reports the mean time relative to baselineSeconds as the counter name.
template <typename Process>
void measureAgainst (benchmark::State& state, const char* counter, double baselineSeconds, Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    double total = 0.0;
    for (auto _ : state)
    {
        const double seconds = stereoSeconds (process);
        state.SetIterationTime (seconds);
        total += seconds;
    }
    state.counters[counter] = total / static_cast<double> (state.iterations()) / baselineSeconds;
}
} // namespace perSecond
