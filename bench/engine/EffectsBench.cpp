// Cost of the effect stages and of the whole chain, for one second of stereo audio at 48 kHz processed in runs of
// 128 frames as the engine hands them over, reported as the
// counter "vsCopy": the time relative to copying the same second of audio frame by frame, measured in this run,
// and as "fractionOfRealTime", the share of one core that the stage takes at 48 kHz.
#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "engine/dsp/ZEffectsRack.h"

namespace
{
constexpr int sampleRate = 48000;

struct Noise
{
    std::vector<float> left, right;

    Noise() : left (sampleRate), right (sampleRate)
    {
        std::mt19937 random (17);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (int n = 0; n < sampleRate; ++n)
        {
            left[static_cast<std::size_t> (n)] = noise (random);
            right[static_cast<std::size_t> (n)] = noise (random);
        }
    }
};

const Noise& input()
{
    static const Noise noise;
    return noise;
}

// The process's CPU time (the bench runs one thread), which other work on a busy machine does not inflate.
double cpuSeconds()
{
    return static_cast<double> (std::clock()) / CLOCKS_PER_SEC;
}

template <typename Process>
double secondsFor (Process&& process)
{
    const auto& in = input();
    const double start = cpuSeconds();
    for (std::size_t n = 0; n < in.left.size(); ++n)
    {
        float l = in.left[n], r = in.right[n];
        process (l, r);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
    }
    return cpuSeconds() - start;
}

// The baseline: the same second passed frame by frame through a plain copy; the fastest of several runs.
double copySeconds()
{
    static const double seconds = []
    {
        juce::ScopedNoDenormals noDenormals;
        double best = 1.0e9;
        for (int run = 0; run < 50; ++run)
            best = std::min (best, secondsFor ([] (float&, float&) {}));
        return best;
    }();
    return seconds;
}

// The same second through a rack in runs of 128 frames, as the engine hands it over.
double secondsInRuns (ZEffectsRack& rack)
{
    constexpr int runFrames = 128;
    const auto& in = input();
    static std::vector<float> left, right;
    left = in.left;
    right = in.right;
    const double start = cpuSeconds();
    for (int n = 0; n < sampleRate; n += runFrames)
        rack.processRun (left.data() + n, right.data() + n, std::min (runFrames, sampleRate - n));
    benchmark::DoNotOptimize (left.data());
    benchmark::DoNotOptimize (right.data());
    return cpuSeconds() - start;
}

template <typename Seconds>
void measureSeconds (benchmark::State& state, Seconds&& secondsOfOneRun)
{
    juce::ScopedNoDenormals noDenormals;
    const double baseline = copySeconds();
    double total = 0.0;
    for (auto _ : state)
    {
        const double seconds = secondsOfOneRun();
        state.SetIterationTime (seconds);
        total += seconds;
    }
    state.counters["vsCopy"] = total / static_cast<double> (state.iterations()) / baseline;
    // Each iteration processes one second of audio: its time in seconds is the share of one core at 48 kHz.
    state.counters["fractionOfRealTime"] = total / static_cast<double> (state.iterations());
}

template <typename Process>
void measure (benchmark::State& state, Process&& process)
{
    measureSeconds (state, [&process] { return secondsFor (process); });
}

std::unique_ptr<ZEffectsRack> preparedRack (void (*configure) (ZInstrumentSettings&))
{
    auto rack = std::make_unique<ZEffectsRack>();
    rack->prepare (sampleRate);
    ZInstrumentSettings settings;
    configure (settings);
    rack->update (settings);
    rack->applyParameters();
    return rack;
}

void runRack (benchmark::State& state, void (*configure) (ZInstrumentSettings&))
{
    auto rack = preparedRack (configure);
    measureSeconds (state, [&rack] { return secondsInRuns (*rack); });
}
} // namespace

static void copyBaseline (benchmark::State& state)
{
    measure (state, [] (float&, float&) {});
}
BENCHMARK (copyBaseline)->UseManualTime()->Unit (benchmark::kMillisecond);

static void overdriveStage (benchmark::State& state)
{
    runRack (state, [] (ZInstrumentSettings& s) { s.distortionEnabled = 1; });
}
BENCHMARK (overdriveStage)->UseManualTime()->Unit (benchmark::kMillisecond);

static void impulseStage (benchmark::State& state)
{
    runRack (state, [] (ZInstrumentSettings& s) { s.convolutionEnabled = 1; });
}
BENCHMARK (impulseStage)->UseManualTime()->Unit (benchmark::kMillisecond);

static void delayStage (benchmark::State& state)
{
    runRack (state, [] (ZInstrumentSettings& s) { s.delayEnabled = 1; s.delayTime = 0.3f; s.delayFeedback = 0.5f; });
}
BENCHMARK (delayStage)->UseManualTime()->Unit (benchmark::kMillisecond);

static void chorusStage (benchmark::State& state)
{
    runRack (state, [] (ZInstrumentSettings& s) { s.chorusEnabled = 1; });
}
BENCHMARK (chorusStage)->UseManualTime()->Unit (benchmark::kMillisecond);

static void reverbStage (benchmark::State& state)
{
    runRack (state, [] (ZInstrumentSettings& s) { s.reverbEnabled = 1; });
}
BENCHMARK (reverbStage)->UseManualTime()->Unit (benchmark::kMillisecond);

static void wholeChain (benchmark::State& state)
{
    runRack (state, [] (ZInstrumentSettings& s)
    {
        s.distortionEnabled = 1;
        s.convolutionEnabled = 1;
        s.delayEnabled = 1;
        s.delayTime = 0.3f;
        s.delayFeedback = 0.5f;
        s.chorusEnabled = 1;
        s.reverbEnabled = 1;
    });
}
BENCHMARK (wholeChain)->UseManualTime()->Unit (benchmark::kMillisecond);
