// What the layout reader's thread spends on the costliest input that the checks let through, against what the scan
// counted for it. Each iteration reads a layout that is one comment of the field's size (the baseline) and then the
// layout under test. "seconds" is the read's own time; "nsPerWork" its time per unit of the scan's work count and
// "vsPlainPerWork" that over the baseline's: a construct whose parse costs more than the scan counts shows far above 1.
// The image cases read the largest background beside layout images up to the read's pixel budget.
// "stopWithinMs" is the longest stretch of the read between two of its safe points (from its start to the first, and
// from the last to its end, included): the longest a read told to stop goes on, and so the longest a host's quit
// waits for it (an unload does not wait: the module stays loaded for its reads).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/gui/CostlyLayouts.h"
#include "gui/LayoutReader.h"

namespace
{
struct Read
{
    double seconds = 0;
    std::int64_t work = 0;
    bool refused = false;
    double longestStretch = 0; // seconds between two safe points
};

Read timeRead (const PlayerLayoutSource& source)
{
    LayoutXmlScan::Counts counts;
    const juce::String text (juce::CharPointer_ASCII (source.layoutXml.c_str()));
    const auto refused = LayoutXmlScan::findUnsafeStructure (text, counts).isNotEmpty();

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto lastSafePoint = start;
    double longest = 0;
    const auto stretchEnds = [&] {
        const auto now = Clock::now();
        longest = std::max (longest, std::chrono::duration<double> (now - lastSafePoint).count());
        lastSafePoint = now;
    };
    auto layout = LayoutReader::read (source, [&] {
        stretchEnds();
        return false;
    });
    stretchEnds();
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    return { seconds, std::max<std::int64_t> (1, counts.work), refused || layout.root == nullptr, longest };
}

void read (benchmark::State& state, std::function<std::string()> makeLayout, std::function<juce::MemoryBlock()> makeBackground)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const PlayerLayoutSource baseline { "<player><!--" + std::string (costly::fieldSize - 22, 'c') + "--></player>", {}, 0 };
    const PlayerLayoutSource source { makeLayout(), makeBackground ? makeBackground() : juce::MemoryBlock(), 0 };

    double seconds = 0, perWork = 0, baselinePerWork = 0, longestStretch = 0;
    bool refused = false;
    for (auto _ : state)
    {
        const auto plain = timeRead (baseline);
        const auto measured = timeRead (source);
        refused = refused || measured.refused;
        seconds += measured.seconds;
        longestStretch = std::max (longestStretch, measured.longestStretch);
        perWork += measured.seconds / (double) measured.work;
        baselinePerWork += plain.seconds / (double) plain.work;
    }
    if (refused)
        state.SkipWithError ("the layout was refused");
    const auto n = (double) state.iterations();
    state.counters["seconds"] = seconds / n;
    state.counters["nsPerWork"] = perWork / n * 1.0e9;
    state.counters["vsPlainPerWork"] = perWork / baselinePerWork;
    state.counters["stopWithinMs"] = longestStretch * 1000.0;
    state.counters["megabytes"] = (double) (source.layoutXml.size() + source.imageData.getSize()) / 1.0e6;
}

#define TANSY_READ(name, layout, background) \
    BENCHMARK_CAPTURE (read, name, layout, background)->Iterations (2)->Unit (benchmark::kMillisecond)

TANSY_READ (unknownEntitiesInValue, costly::unknownEntitiesInValue, {});
TANSY_READ (knownEntitiesInValue, costly::knownEntitiesInValue, {});
TANSY_READ (textRunsInValue, costly::textRunsInValue, {});
TANSY_READ (unknownEntitiesInText, costly::unknownEntitiesInText, {});
TANSY_READ (cdataSections, costly::cdataSections, {});
TANSY_READ (commentsInATag, costly::commentsInATag, {});
TANSY_READ (truncatedEndTag, costly::truncatedEndTag, {});
TANSY_READ (jpegAtTheScanLimit, [] { return costly::layoutImages (costly::slowestJpeg(), 2); }, costly::slowestJpeg);
TANSY_READ (png16BitLinear, [] { return costly::layoutImages (costly::slowestPng(), 2); }, costly::slowestPng);
TANSY_READ (gifOneCodePerPixel, [] { return costly::layoutImages (costly::slowestGif(), 1); }, costly::slowestGif);
} // namespace
