// Memory and threads of the built module in a VST3 host (Linux; the editor cases need a display, so run the whole
// program under xvfb-run).
//
// programChange/<zones>/<record KiB>/<streaming>: the rise of the host's peak resident memory while a program change
// loads an instrument whose zones all name one embedded 16-bit stereo record. "peakVsDistinctSamples" is that rise
// over the decoded size of the file's distinct samples (1: one copy; the zone count: a copy per zone).
//
// editorOpenClose/<cycles>: the editor opened and closed that many times, each open shown for 50 ms, on an
// instrument whose layout the checks accept but which takes most of a second to parse. "readsAtOnce" is the most
// layout reading threads seen alive at once, "readsLeftAfter2s" those still alive two seconds after the last close,
// "riseMiB" the resident memory they leave, and "vsOneOpen" that rise over the rise that one open and close leaves.
//
// closedEditors/<instances>: that many instances of an instrument whose layout shows two JPEG images of 4096 x 4096
// (128 MB of pixels once decoded), each editor opened until its layout is read and closed again. "heldMiB" is the
// resident memory the instances hold once every editor is closed, over what they held before any opened;
// "vsOneEditorOpen" that over what one open editor adds (0: closed editors hold nothing of their layouts; the
// instance count: each keeps its layout's images).
#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include "tests/host/HostTestFolder.h"
#include "tests/support/HeavyLayouts.h"
#include "tests/support/ProcessStatus.h"
#include "tests/support/SlowLayout.h"
#include "tests/support/VST3TestHost.h"
#include "tests/support/ZqxWriter.h"

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

juce::File bundle()
{
    return juce::File (TANSY_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

int layoutReadingThreads()
{
    return ProcessStatus::threadsNamed ("Layout read");
}

// A small instrument beside the one measured, so that the host has a program list. It sounds on the top key only:
// key 0 sounds once the measured instrument has loaded.
void writeSmall (const HostTestFolder& folder, const std::string& name)
{
    ZqxWriter().name (name).embedded (true).group ("G").groupSettings ([] (ZGroupSettings& g) { g.active = 1; })
        .zone ("t.wav", [] (ZZoneSettings& z) {
            wholeSample (64) (z);
            z.keyLow = z.keyHigh = 127;
        }).embeddedSample (EmbeddedRecord::int16 (1, std::vector<std::int16_t> (64, 100)))
        .write (folder.library.getChildFile (name + ".zqx").getFullPathName().toStdString());
}

std::unique_ptr<juce::AudioPluginInstance> makeInstance (VST3TestHost& host)
{
    auto instance = host.createInstance (sampleRate, blockSize);
    if (instance != nullptr)
        VST3TestHost::prepare (*instance, sampleRate, blockSize);
    return instance;
}

void programChange (benchmark::State& state)
{
    const auto zones = static_cast<int> (state.range (0));
    const auto frames = static_cast<std::size_t> (state.range (1)) * 1024 / 4;
    const bool streaming = state.range (2) != 0;

    VST3TestHost host { bundle() };
    HostTestFolder folder { "tansy-bench-" };
    folder.writeSettings();
    writeSmall (folder, "A first");
    {
        std::vector<std::int16_t> tone (frames * 2);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int16_t> ((i * 37) % 20000);
        ZqxWriter writer;
        writer.name ("Shared").embedded (true).instrumentSettings ([=] (ZInstrumentSettings& s) {
            s.savedDiskStreaming = streaming ? 1 : 0;
            s.savedUse16BitSamples = 1;
        });
        writer.group ("G").groupSettings ([] (ZGroupSettings& g) { g.active = 1; });
        for (int z = 0; z < zones; ++z)
            writer.zone ("one.wav", [=] (ZZoneSettings& s) {
                wholeSample (frames) (s);
                s.keyLow = s.keyHigh = static_cast<std::int8_t> (z % 128);
            }).embeddedSample (EmbeddedRecord::int16 (2, tone));
        writer.write (folder.library.getChildFile ("Shared.zqx").getFullPathName().toStdString());
    }

    double rise = 0.0;
    for (auto _ : state)
    {
        auto instance = makeInstance (host);
        if (instance == nullptr)
        {
            state.SkipWithError ("no instance");
            return;
        }
        VST3TestHost::runUntil ([&] { return instance->getProgramName (0) == "A first"; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        const auto before = ProcessStatus::residentMiB();
        ProcessStatus::resetPeak();
        instance->setCurrentProgram (1);
        // Loaded once a note sounds.
        VST3TestHost::runUntil ([&] {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 0, (juce::uint8) 100), 0);
            return VST3TestHost::render (*instance, midi, blockSize, blockSize).getMagnitude (0, 0, blockSize) > 0.0f;
        });
        rise = ProcessStatus::peakResidentMiB() - before;
    }
    state.counters["peakMiB"] = rise;
    state.counters["peakVsDistinctSamples"] = rise * 1048576.0 / (static_cast<double> (frames) * 4.0);
}
BENCHMARK (programChange)->Args ({ 2000, 1024, 0 })->Args ({ 2000, 4096, 0 })->Args ({ 2000, 1024, 1 })
    ->Unit (benchmark::kMillisecond)->Iterations (1);

void editorOpenClose (benchmark::State& state)
{
    const auto cycles = static_cast<int> (state.range (0));
    VST3TestHost host { bundle() };
    HostTestFolder folder { "tansy-bench-" };
    folder.writeSettings();
    {
        ZqxWriter().name ("A slow").embedded (true).layoutXml (slowLayout()).group ("G")
            .groupSettings ([] (ZGroupSettings& g) { g.active = 1; })
            .zone ("t.wav", wholeSample (64)).embeddedSample (EmbeddedRecord::int16 (1, std::vector<std::int16_t> (64, 100)))
            .write (folder.library.getChildFile ("A slow.zqx").getFullPathName().toStdString());
        writeSmall (folder, "B other");
    }

    int most = 0, left = 0;
    double rise = 0.0, oneOpen = 0.0;
    for (auto _ : state)
    {
        auto instance = makeInstance (host);
        if (instance == nullptr)
        {
            state.SkipWithError ("no instance");
            return;
        }
        // The slow instrument, first in the library, loads by itself.
        VST3TestHost::runUntil ([&] { return instance->getProgramName (0) == "A slow"; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

        const auto openAndClose = [&] (int times) {
            const auto before = ProcessStatus::residentMiB();
            for (int cycle = 0; cycle < times; ++cycle)
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                most = std::max (most, layoutReadingThreads());
                editor.reset();
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
            return ProcessStatus::residentMiB() - before;
        };
        oneOpen = std::max (1.0, openAndClose (1));
        rise = openAndClose (cycles);
        left = layoutReadingThreads();
    }
    state.counters["readsAtOnce"] = most;
    state.counters["readsLeftAfter2s"] = left;
    state.counters["riseMiB"] = rise;
    state.counters["vsOneOpen"] = rise / oneOpen;
}
BENCHMARK (editorOpenClose)->Arg (30)->Unit (benchmark::kMillisecond)->Iterations (1);

void closedEditors (benchmark::State& state)
{
    const auto count = static_cast<int> (state.range (0));
    VST3TestHost host { bundle() };
    HostTestFolder folder { "tansy-bench-" };
    folder.writeSettings();
    {
        ZqxWriter().name ("A pictures").embedded (true).layoutXml (twoImagesLayout (largeJpeg()))
            .group ("G").groupSettings ([] (ZGroupSettings& g) { g.active = 1; })
            .zone ("t.wav", wholeSample (64)).embeddedSample (EmbeddedRecord::int16 (1, std::vector<std::int16_t> (64, 100)))
            .write (folder.library.getChildFile ("A pictures.zqx").getFullPathName().toStdString());
        writeSmall (folder, "B other");
    }

    double held = 0.0, oneOpen = 1.0;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        for (int i = 0; i < count; ++i)
        {
            instances.push_back (makeInstance (host));
            if (instances.back() == nullptr)
            {
                state.SkipWithError ("no instance");
                return;
            }
            VST3TestHost::runUntil ([&] { return instances.back()->getProgramName (0) == "A pictures"; });
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

        const auto before = ProcessStatus::residentMiB();
        for (auto& instance : instances)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            VST3TestHost::runUntil ([] { return layoutReadingThreads() == 0; });
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            oneOpen = std::max (oneOpen, ProcessStatus::residentMiB() - before);
            editor.reset();
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        held = ProcessStatus::residentMiB() - before;
    }
    state.counters["heldMiB"] = held;
    state.counters["vsOneEditorOpen"] = held / oneOpen;
}
BENCHMARK (closedEditors)->Arg (6)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
