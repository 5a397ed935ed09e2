// Cost of a memory voice against fluidsynth's voice playing the same stereo sample (44,100 Hz, looped) with the
// same notes at 48 kHz, offline on this thread. Each player's cost is marginal: the render with the notes sounding
// minus the same render of an idle copy, per stereo voice-second of this thread's CPU time. Counters: "msPerVoiceSecond" (this engine),
// "fluidMsPerVoiceSecond" and "vsFluidsynth", their ratio. The kernels pair "High" with fluidsynth's 4th-order
// interpolation and "Low" with its linear one; a stereo fluidsynth note is two of its voices, one per channel.
#include <benchmark/benchmark.h>

#include <fluidsynth.h>

#include <ctime>
#include <memory>
#include <vector>

#include "engine/SettingsEnums.h"
#include "tests/support/LoopedSoundEngine.h"
#include "tests/support/SoundFontWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/VoiceTestZones.h"

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr int blockFrames = 512;
constexpr int framesPerRun = 9600; // 0.2 s
constexpr std::uint64_t soundFrames = 2 * 44100;
constexpr std::uint64_t loopStart = 1000, loopEnd = soundFrames - 4;

const std::vector<std::int64_t>& sound()
{
    static const auto samples = curvedSamples (soundFrames, 2);
    return samples;
}

int noteFor (int voice) { return 40 + voice % 40; }

class FluidPlayer
{
public:
    FluidPlayer (const std::string& bankPath, int voices, int method)
        : settings (new_fluid_settings(), delete_fluid_settings), synth (nullptr, delete_fluid_synth)
    {
        fluid_settings_setnum (settings.get(), "synth.sample-rate", static_cast<double> (sampleRate));
        fluid_settings_setint (settings.get(), "synth.polyphony", 2 * voices + 16);
        fluid_settings_setint (settings.get(), "synth.reverb.active", 0);
        fluid_settings_setint (settings.get(), "synth.chorus.active", 0);
        fluid_settings_setint (settings.get(), "synth.cpu-cores", 1);
        synth.reset (new_fluid_synth (settings.get()));
        fluid_synth_sfload (synth.get(), bankPath.c_str(), 1);
        fluid_synth_set_interp_method (synth.get(), -1, method);
        for (int v = 0; v < voices; ++v)
            fluid_synth_noteon (synth.get(), v % 16 == 9 ? 0 : v % 16, noteFor (v), 127);
    }

    void render (int frames)
    {
        for (int done = 0; done < frames; done += blockFrames)
            fluid_synth_write_float (synth.get(), blockFrames, left, 0, 1, right, 0, 1);
    }

private:
    std::unique_ptr<fluid_settings_t, decltype (&delete_fluid_settings)> settings;
    std::unique_ptr<fluid_synth_t, decltype (&delete_fluid_synth)> synth;
    float left[blockFrames] {}, right[blockFrames] {};
};

// CPU time of this thread: fluidsynth's idle OpenMP workers spin on other cores and are not counted.
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

template <typename Render>
double secondsOf (Render&& render)
{
    const double start = threadSeconds();
    render();
    return threadSeconds() - start;
}

void voiceCost (benchmark::State& state)
{
    const auto voices = static_cast<int> (state.range (0));
    const bool high = state.range (1) != 0;
    const auto kernel = high ? Interpolation::high : Interpolation::low;
    const int method = high ? FLUID_INTERP_4THORDER : FLUID_INTERP_LINEAR;

    fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
    TempDir dir;
    const auto bank = dir.file ("bank.sf2");
    SoundFontWriter().samples (sound(), 2).rate (44100).rootKey (60)
        .loop (static_cast<std::uint32_t> (loopStart), static_cast<std::uint32_t> (loopEnd)).write (bank);

    LoopedSoundEngine playing (sampleRate, voices, kernel, sound(), loopStart, loopEnd);
    LoopedSoundEngine idle (sampleRate, voices, kernel, sound(), loopStart, loopEnd);
    for (int v = 0; v < voices; ++v)
        playing.noteOn (noteFor (v));
    FluidPlayer fluidPlaying (bank, voices, method), fluidIdle (bank, 0, method);

    double ours = 0.0, oursIdle = 0.0, fluid = 0.0, fluidIdleTime = 0.0;
    for (auto _ : state)
    {
        ours += secondsOf ([&] { playing.render (framesPerRun, blockFrames); });
        oursIdle += secondsOf ([&] { idle.render (framesPerRun, blockFrames); });
        fluid += secondsOf ([&] { fluidPlaying.render (framesPerRun); });
        fluidIdleTime += secondsOf ([&] { fluidIdle.render (framesPerRun); });
    }

    const double voiceSeconds = static_cast<double> (state.iterations()) * voices * framesPerRun / sampleRate;
    const double oursMs = 1000.0 * (ours - oursIdle) / voiceSeconds;
    const double fluidMs = 1000.0 * (fluid - fluidIdleTime) / voiceSeconds;
    state.counters["msPerVoiceSecond"] = oursMs;
    state.counters["fluidMsPerVoiceSecond"] = fluidMs;
    state.counters["vsFluidsynth"] = oursMs / fluidMs;
}
} // namespace

BENCHMARK (voiceCost)->ArgsProduct ({ { 32 }, { 1, 0 } })->ArgNames ({ "voices", "high" })->Unit (benchmark::kMillisecond);
