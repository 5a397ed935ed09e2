// Cost of a memory voice against fluidsynth's voice playing the same stereo sample (44,100 Hz, looped) with the
// same notes at 48 kHz, offline on this thread. Each player's cost is marginal: the render with the notes sounding
// minus the same render of an idle copy, per stereo voice-second of this thread's CPU time. Counters: "msPerVoiceSecond" (this engine),
// "fluidMsPerVoiceSecond" and "vsFluidsynth", their ratio. The kernels pair "High" with fluidsynth's 4th-order
// interpolation and "Low" with its linear one; a stereo fluidsynth note is two of its voices, one per channel.
// Both players must sound every voice started, before and after the timing; the run aborts when one does not.
//
// streamingVoiceCost: a streaming "High" voice against a memory "High" voice, the same notes from the same sample,
// rendered in real time with the default stream length. The worker's refills run on this thread after each block,
// so the stream never falls behind. Counters: "vsMemory", the streaming voice's marginal cost on the audio thread
// over the memory voice's; "withRefillsVsMemory", the same with the refills' cost added; "underruns", which stays
// 0 while the refills keep up.
#include <benchmark/benchmark.h>

#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/StreamWorker.h"
#include "engine/ZVoice.h"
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

// Every voice has a channel and note pair of its own: fluidsynth ends a note that starts again on its channel.
// Forty notes on each of the fifteen channels that are not the drum channel.
constexpr int notesPerChannel = 40;
constexpr int maxVoices = 15 * notesPerChannel;
int noteFor (int voice) { return 40 + voice % notesPerChannel; }
int channelFor (int voice)
{
    const int channel = voice / notesPerChannel;
    return channel < 9 ? channel : channel + 1;
}

// Stops the run when a player sounds a different number of voices than its cost is divided by.
void expectVoices (const char* player, int sounding, int expected)
{
    if (sounding == expected)
        return;
    std::fprintf (stderr, "%s sounds %d voices where %d were started: its cost per voice would be wrong\n", player,
                  sounding, expected);
    std::abort();
}

int soundingVoices (ZInstrument& engine)
{
    int count = 0;
    for (int i = 0; i < engine.getNumVoices(); ++i)
        if (engine.getVoice (i)->isActive())
            ++count;
    return count;
}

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
            fluid_synth_noteon (synth.get(), channelFor (v), noteFor (v), 127);
    }

    int soundingVoices() { return fluid_synth_get_active_voice_count (synth.get()); }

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
    if (voices > maxVoices)
    {
        std::fprintf (stderr, "at most %d voices have a channel and note of their own\n", maxVoices);
        std::abort();
    }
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
    const auto expectAllSounding = [&] {
        expectVoices ("this engine", soundingVoices (playing.engine), voices);
        expectVoices ("fluidsynth", fluidPlaying.soundingVoices(), 2 * voices);
    };
    playing.render (blockFrames, blockFrames);
    fluidPlaying.render (blockFrames);
    expectAllSounding();

    double ours = 0.0, oursIdle = 0.0, fluid = 0.0, fluidIdleTime = 0.0;
    for (auto _ : state)
    {
        ours += secondsOf ([&] { playing.render (framesPerRun, blockFrames); });
        oursIdle += secondsOf ([&] { idle.render (framesPerRun, blockFrames); });
        fluid += secondsOf ([&] { fluidPlaying.render (framesPerRun); });
        fluidIdleTime += secondsOf ([&] { fluidIdle.render (framesPerRun); });
    }
    expectAllSounding();

    const double voiceSeconds = static_cast<double> (state.iterations()) * voices * framesPerRun / sampleRate;
    const double oursMs = 1000.0 * (ours - oursIdle) / voiceSeconds;
    const double fluidMs = 1000.0 * (fluid - fluidIdleTime) / voiceSeconds;
    state.counters["msPerVoiceSecond"] = oursMs;
    state.counters["fluidMsPerVoiceSecond"] = fluidMs;
    state.counters["vsFluidsynth"] = oursMs / fluidMs;
}
void streamingVoiceCost (benchmark::State& state)
{
    const auto voices = static_cast<int> (state.range (0));
    LoopedSoundEngine memory (sampleRate, voices, Interpolation::high, sound(), loopStart, loopEnd);
    LoopedSoundEngine memoryIdle (sampleRate, voices, Interpolation::high, sound(), loopStart, loopEnd);
    LoopedSoundEngine streamed (sampleRate, voices, Interpolation::high, sound(), loopStart, loopEnd, true);
    LoopedSoundEngine streamedIdle (sampleRate, voices, Interpolation::high, sound(), loopStart, loopEnd, true);
    // This thread does the worker's part, so that its time is measured and every refill is done in time.
    unregisterThreadClient (&streamed.engine);
    unregisterThreadClient (&streamedIdle.engine);

    for (int v = 0; v < voices; ++v)
    {
        memory.noteOn (noteFor (v));
        streamed.noteOn (noteFor (v));
    }

    double ours = 0.0, oursIdle = 0.0, stream = 0.0, streamIdle = 0.0, refills = 0.0;
    const auto renderStreamed = [&] (LoopedSoundEngine& player, double& renderTime) {
        for (int done = 0; done < framesPerRun; done += blockFrames)
        {
            renderTime += secondsOf ([&] { player.render (blockFrames, blockFrames); });
            refills += secondsOf ([&] { player.engine.serviceStreams(); });
        }
    };

    for (auto _ : state)
    {
        ours += secondsOf ([&] { memory.render (framesPerRun, blockFrames); });
        oursIdle += secondsOf ([&] { memoryIdle.render (framesPerRun, blockFrames); });
        renderStreamed (streamed, stream);
        renderStreamed (streamedIdle, streamIdle);
    }

    const double memoryCost = ours - oursIdle;
    state.counters["vsMemory"] = (stream - streamIdle) / memoryCost;
    state.counters["withRefillsVsMemory"] = (stream + refills - streamIdle) / memoryCost;
    state.counters["underruns"] = static_cast<double> (streamed.engine.getStreamUnderruns());
}
} // namespace

BENCHMARK (streamingVoiceCost)->Arg (32)->ArgNames ({ "voices" })->Unit (benchmark::kMillisecond);
BENCHMARK (voiceCost)->ArgsProduct ({ { 32, 256 }, { 1, 0 } })->ArgNames ({ "voices", "high" })->Unit (benchmark::kMillisecond);
