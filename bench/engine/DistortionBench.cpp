// Cost of the distortion unit's two paths for one second of stereo audio at 48 kHz (a unit per channel, as the
// effect chain runs them), reported as the counter "vsCopy": the time relative to copying the same second of audio
// frame by frame, timed in this run.
#include "bench/engine/PerSecondTiming.h"

#include "engine/dsp/ZDistortion.h"

#include <array>
#include <memory>

namespace
{
double copySeconds()
{
    static const double seconds = perSecond::bestOf (50, [] (float&, float&) {});
    return seconds;
}

std::unique_ptr<std::array<ZDistortion, 2>> overdriveUnits()
{
    auto units = std::make_unique<std::array<ZDistortion, 2>>();
    for (auto& unit : *units)
    {
        for (int i = 0; i < 500; ++i)
            unit.setDrive (0.9f, perSecond::sampleRate);
        unit.setGain (0.7f);
        unit.setMix (0.5f);
        unit.prepareOutputFilter();
    }
    return units;
}
} // namespace

static void frameCopy (benchmark::State& state)
{
    perSecond::measureAgainst (state, "vsCopy", copySeconds(), [] (float&, float&) {});
}
BENCHMARK (frameCopy)->UseManualTime()->Unit (benchmark::kMillisecond);

static void overdrivePath (benchmark::State& state)
{
    auto units = overdriveUnits();
    perSecond::measureAgainst (state, "vsCopy", copySeconds(), [&units] (float& l, float& r)
    {
        (*units)[0].processOverdrive (l);
        (*units)[1].processOverdrive (r);
    });
}
BENCHMARK (overdrivePath)->UseManualTime()->Unit (benchmark::kMillisecond);

static void impulseStagePath (benchmark::State& state)
{
    auto units = std::make_unique<std::array<ZDistortion, 2>>();
    perSecond::measureAgainst (state, "vsCopy", copySeconds(), [&units] (float& l, float& r)
    {
        (*units)[0].processConvolution (l);
        (*units)[1].processConvolution (r);
    });
}
BENCHMARK (impulseStagePath)->UseManualTime()->Unit (benchmark::kMillisecond);
