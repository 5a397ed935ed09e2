// What CKVT::processBlock adds to the engine's render: the same instrument, the same dense block of MIDI and all
// 32 output channels, rendered once through the bare engine (the baseline) and once through the processor in
// each iteration. The counter "vsEngine" is the processor's time over the engine's; 1 means no overhead.
#include <benchmark/benchmark.h>

#include <chrono>

#include <juce_events/juce_events.h>

#include "plugin/CKVT.h"
#include "tests/support/SoundingInstrument.h"

namespace
{
    // Sets both the buffer length and the span over which denseMidi spreads its events.
    constexpr int blockSize = 512;

    // Note on and off pairs across the block on all 128 keys in turn: `events` events per block.
    juce::MidiBuffer denseMidi (int events, int block)
    {
        juce::MidiBuffer midi;
        for (int e = 0; e < events; ++e)
        {
            // Keys continue across blocks. For example, with 16 events, block 3 uses keys 48 to
            // 63, and after key 127 they wrap to 0.
            const int key = (block * events + e) % 128;
            // Spreads events evenly inside the block. With 16 events they fall at 0, 32, …, 480,
            // always below blockSize because e is less than events.
            const int position = (e * blockSize) / events;
            // Events with an even index are note-ons at velocity 100; those with an odd index are
            // note-offs, all on channel 1.
            midi.addEvent (e % 2 == 0 ? juce::MidiMessage::noteOn (1, key, (juce::uint8) 100)
                                      : juce::MidiMessage::noteOff (1, key),
                           position);
        }
        return midi;
    }

    struct Instrument
    {
        Instrument()
        {
            // A new UUID per construction keeps concurrent or repeated runs from sharing a folder.
            // The destructor deletes it recursively.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tansy-bench-" + juce::Uuid().toString());
            folder.createDirectory();
            std::vector<std::int32_t> outputs;
            // Sixteen output values, 0 to 15, match the 32-channel buffers rendered below.
            for (int pair = 0; pair < 16; ++pair)
                outputs.push_back (pair);
            path = folder.getChildFile ("Sixteen.zqx").getFullPathName();
            writeSoundingInstrument (path.toStdString(), "Sixteen", outputs, 44100);
        }

        ~Instrument() { folder.deleteRecursively(); }

        juce::File folder;
        juce::String path;
    };

    void processBlockOverhead (benchmark::State& state)
    {
        const int events = static_cast<int> (state.range (0));
        Instrument instrument;

        ZInstrument engine;
        engine.setSampleRate (44100.0f);
        if (! engine.loadFromFile (instrument.path.toStdString()))
        {
            state.SkipWithError ("the instrument did not load");
            return;
        }

        CKVT processor;
        processor.setRateAndBufferSizeDetails (44100.0, blockSize);
        processor.prepareToPlay (44100.0, blockSize);
        // The processor's load completes through the message loop. The loop pumps it in 2 ms
        // slices so that timing never starts on a processor still loading, which would make it
        // look cheaper than the engine.
        processor.loadInstrument (-1, instrument.path, {}, false);
        while (processor.hasPendingJobs() || processor.isLoadingInstrument())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        if (! processor.didLastLoadSucceed())
        {
            state.SkipWithError ("the processor did not load the instrument");
            return;
        }

        juce::AudioBuffer<float> engineBuffer (32, blockSize), pluginBuffer (32, blockSize);
        double engineSeconds = 0.0, pluginSeconds = 0.0;
        int block = 0;

        for (auto _ : state)
        {
            // The counter advances each iteration so that every block plays the next run of keys.
            const auto midi = denseMidi (events, block++);

            const auto engineStart = std::chrono::steady_clock::now();
            // The engine receives the same three bytes at the same sample positions that the
            // processor gets in its MidiBuffer.
            for (const auto event : midi)
            {
                const std::uint8_t bytes[3] { event.data[0], event.data[1], event.data[2] };
                engine.pushRawMidi (bytes, event.samplePosition);
            }
            engine.renderBlock (engineBuffer.getArrayOfWritePointers(), 32, blockSize);
            const auto engineEnd = std::chrono::steady_clock::now();

            // processBlock takes the buffer by non-const reference, so it gets a copy. That copy
            // is made outside the timed span.
            auto pluginMidi = midi;
            const auto pluginStart = std::chrono::steady_clock::now();
            processor.processBlock (pluginBuffer, pluginMidi);
            const auto pluginEnd = std::chrono::steady_clock::now();

            // Stops the compiler from dropping renders whose output would otherwise go unused.
            benchmark::DoNotOptimize (engineBuffer.getReadPointer (0));
            benchmark::DoNotOptimize (pluginBuffer.getReadPointer (0));
            engineSeconds += std::chrono::duration<double> (engineEnd - engineStart).count();
            pluginSeconds += std::chrono::duration<double> (pluginEnd - pluginStart).count();
        }

        // Reports 0 instead of dividing by zero when no engine time was recorded.
        state.counters["vsEngine"] = engineSeconds > 0.0 ? pluginSeconds / engineSeconds : 0.0;
    }
}

// The 0-event case measures the fixed cost per block; 16 and 128 show how the overhead grows with
// MIDI density.
BENCHMARK (processBlockOverhead)->Arg (0)->Arg (16)->Arg (128)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // Creates the MessageManager that the load loop above dispatches on.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
