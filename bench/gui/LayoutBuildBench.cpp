// Builds of player surfaces from the costliest layouts that the layout checks let through, each as large as the
// instrument file's layout field allows. Each iteration builds a layout that is one comment of the same size (the
// baseline: one plain pass over the text) and then the layout under test; the counter "vsPlainText" is the
// layout's build time over the baseline's, "seconds" its own build time until the surface is in place and
// "callSeconds" the longest that buildLayout held its caller (the host's call that opens the editor, or the message
// loop in a program change), which waits for the read no longer than CPlayerGUI::defaultBuildWaitMs, and
// "stallSeconds" the longest the message thread was held at all: that, or building the surface once a longer read
// has ended.
//
// scan/<megabytes> times the layout scan alone on text that keeps it busiest per byte (entities, white space and
// names) and on a comment of the same size: equal "bytes_per_second" at 5 and 50 MB show it linear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <functional>
#include <string>

#include "engine/InstrumentFileReader.h"
#include "gui/CPlayerGUI.h"
#include "gui/LayoutXmlScan.h"
#include "bench/gui/CostlyLayouts.h"
#include "tests/gui/PlayerLayoutFixture.h"

namespace
{
constexpr std::size_t fieldSize = (std::size_t) InstrumentFileReader::layoutBytes;

// Closes the layout, after filling it up to the field's size with a comment.
std::string closed (std::string layout)
{
    const std::string close = "</player>";
    const auto room = fieldSize - layout.size() - close.size();
    if (room >= 7)
        layout += "<!--" + std::string (room - 7, 'c') + "-->";
    return layout + close;
}

std::string plainText() { return closed ("<player>"); }

// Every name the scan allows, each 25 kB long and differing only at its end: the parser's name pool compares
// them in full.
std::string distinctNames()
{
    const auto count = LayoutXmlScan::maximumDistinctNames - 1;
    const std::string prefix ((fieldSize - 64 * (std::size_t) count) / (std::size_t) count, 'n');
    std::string layout = "<player";
    for (int i = 0; i < count; ++i)
        layout += " " + prefix + std::to_string (i) + "=\"\"";
    return closed (layout + ">");
}

// Every attribute the scan allows, on as many controls as the surface builds, with long values.
std::string manyAttributes()
{
    constexpr int perControl = 64;
    const auto controls = LayoutXmlScan::maximumAttributes / perControl - 1;
    const std::string value ((fieldSize - 16 * (std::size_t) LayoutXmlScan::maximumAttributes) / (std::size_t) LayoutXmlScan::maximumAttributes, 'v');
    std::string layout = "<player>";
    for (int c = 0; c < controls; ++c)
    {
        layout += c % 2 == 0 ? "<knob" : "<label";
        for (int a = 0; a < perControl; ++a)
            layout += " a" + std::to_string (a) + "=\"" + value + "\"";
        layout += "/>";
    }
    return closed (layout);
}

// Every element the scan allows: small layout images, then as many knobs as the surface builds, each naming a key
// that no image has, so that each looks at every image.
std::string manyElements()
{
    const auto tiny = imageElement ("1", pngBytes (solidImage (1, 1, juce::Colours::red)));
    const auto knobs = CPlayerGUI::maximumControls;
    const auto images = (LayoutXmlScan::maximumElements - knobs - 2) / 2; // each with its text
    std::string layout = "<player><images>";
    for (int i = 0; i < images; ++i)
        layout += tiny;
    layout += "</images>";
    for (int k = 0; k < knobs; ++k)
        layout += "<knob 1=\"2\"/>";
    return closed (layout);
}

// Layout images of 16 megapixels each in the given format, as many as fit.
std::string largeImages (juce::ImageFileFormat&& format)
{
    juce::MemoryOutputStream encoded;
    format.writeImageToStream (solidImage (4096, 4096, juce::Colours::red), encoded);
    const auto large = imageElement ("1", encoded.getMemoryBlock());
    std::string layout = "<player><images>";
    while (layout.size() + large.size() + 64 < fieldSize)
        layout += large;
    return closed (layout + "</images><knob 1=\"1\"/>");
}

// The largest background an instrument may have, beside the layout.
juce::MemoryBlock largeBackground() { return pngBytes (solidImage (4096, 4096, juce::Colours::blue)); }

// Elements nested as deep as the scan allows, again and again.
std::string deepNesting()
{
    std::string nest;
    for (int i = 1; i < LayoutXmlScan::maximumDepth; ++i)
        nest += "<a>";
    for (int i = 1; i < LayoutXmlScan::maximumDepth; ++i)
        nest += "</a>";
    std::string layout = "<player>";
    const auto times = LayoutXmlScan::maximumElements / LayoutXmlScan::maximumDepth - 1;
    for (int i = 0; i < times; ++i)
        layout += nest;
    return closed (layout);
}

struct BuildTimes
{
    double call = 0;  // buildLayout itself, as an editor opening or a program change waits for it
    double whole = 0; // until the surface is in place
    double stall = 0; // the longest the message thread was held: the call, or the surface's build after the read
};

BuildTimes timeBuild (const std::string& layout, const juce::MemoryBlock& background, bool& failed)
{
    using Clock = std::chrono::steady_clock;
    juce::ScopedJuceInitialiser_GUI gui;
    CPlayerGUI surface (PlayerLayoutSource { layout, background, 0 });
    juce::StringArray errors;
    surface.setErrorReporter ([&errors] (const juce::String& title, const juce::String&) { errors.add (title); });
    auto readEnded = std::make_shared<std::atomic<Clock::rep>> (0);
    surface.setReadFunction ([readEnded] (const PlayerLayoutSource& source, const LayoutReader::StopQuery& shouldStop) {
        auto read = LayoutReader::read (source, shouldStop);
        *readEnded = Clock::now().time_since_epoch().count();
        return read;
    });

    const auto start = Clock::now();
    surface.buildLayout();
    const auto returned = Clock::now();
    surface.finishBuild();
    const auto end = Clock::now();
    failed = failed || ! errors.isEmpty();

    const auto seconds = [] (Clock::duration d) { return std::chrono::duration<double> (d).count(); };
    const auto read = Clock::time_point (Clock::duration (readEnded->load()));
    const auto call = seconds (returned - start);
    return { call, seconds (end - start), read > returned ? std::max (call, seconds (end - read)) : call };
}
void build (benchmark::State& state, std::function<std::string()> makeLayout, juce::MemoryBlock background = {})
{
    const auto baseline = plainText();
    const auto layout = makeLayout();
    double baselineSeconds = 0, layoutSeconds = 0, longestCall = 0, longestStall = 0;
    bool failed = false;
    for (auto _ : state)
    {
        baselineSeconds += timeBuild (baseline, {}, failed).whole;
        const auto times = timeBuild (layout, background, failed);
        layoutSeconds += times.whole;
        longestCall = std::max (longestCall, times.call);
        longestStall = std::max (longestStall, times.stall);
    }
    if (failed)
        state.SkipWithError ("the layout was refused");
    state.counters["vsPlainText"] = layoutSeconds / baselineSeconds;
    state.counters["seconds"] = layoutSeconds / (double) state.iterations();
    state.counters["callSeconds"] = longestCall;
    state.counters["stallSeconds"] = longestStall;
    state.counters["megabytes"] = (double) layout.size() / 1.0e6;
}
// Text the scan accepts at any size that makes it decode entities, test white space and read names all along.
std::string busyText (std::size_t size)
{
    std::string layout = "<player><label 8=\"a&amp;b\" 6=\"c\"/>";
    const std::string piece = " x&lt;y &amp; &#x41; \t\n z&gt; ";
    while (layout.size() + piece.size() + 16 < size)
        layout += piece;
    return layout + "</player>";
}

std::string commentOf (std::size_t size) { return "<player><!--" + std::string (size - 22, 'c') + "--></player>"; }

double secondsToScan (const std::string& layout)
{
    const juce::String text (juce::CharPointer_ASCII (layout.c_str()));
    LayoutXmlScan::Counts counts;
    const auto start = std::chrono::steady_clock::now();
    const auto refusal = LayoutXmlScan::findUnsafeStructure (text, counts);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize (refusal);
    return refusal.isEmpty() ? seconds : -1.0;
}

void scan (benchmark::State& state)
{
    const auto size = (std::size_t) state.range (0) * 1000000;
    const auto busy = busyText (size), plain = commentOf (size);
    double busySeconds = 0, plainSeconds = 0;
    for (auto _ : state)
    {
        const auto b = secondsToScan (busy), p = secondsToScan (plain);
        if (b < 0 || p < 0)
        {
            state.SkipWithError ("the text was refused");
            return;
        }
        busySeconds += b;
        plainSeconds += p;
    }
    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) (busy.size() + plain.size()));
    state.counters["vsComment"] = busySeconds / plainSeconds;
}
} // namespace

BENCHMARK (scan)->Arg (5)->Arg (50)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, distinctNames, distinctNames)->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, manyAttributes, manyAttributes)->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, manyElements, manyElements)->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, largePngImagesAndBackground, [] { return largeImages (juce::PNGImageFormat()); },
                   largeBackground())->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, largeJpegImagesAndBackground, [] { return largeImages (juce::JPEGImageFormat()); },
                   largeBackground())->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, deepNesting, deepNesting)->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, busyText, [] { return busyText (fieldSize); })->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, knownEntitiesInValue, costly::knownEntitiesInValue)->Iterations (2)->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (build, unknownEntitiesInValue, costly::unknownEntitiesInValue)->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, jpegAtTheScanLimit, [] { return costly::layoutImages (costly::slowestJpeg(), 2); },
                   costly::slowestJpeg())->Iterations (2)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
