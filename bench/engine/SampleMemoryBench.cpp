// What a load's samples cost in memory, and what a save's read of a file's settings costs on the caller's thread.
//
// load/<zones>/<record KiB>/<streaming>: an instrument whose zones all name one embedded 16-bit stereo record,
// loaded into a fresh engine. "peakVsDistinctSamples" is the rise of the process's peak resident memory during the
// load over the decoded size of the file's distinct samples (1: one copy; the zone count: a copy per zone);
// "peakMiB" is the rise itself. Linux only (the peak is reset through /proc/self/clear_refs).
//
// together/<instances>: that many engines load an instrument of one 64 MiB sound at the same moment (each reads
// the available memory before any counts, the worst timing), on a machine with 160 MiB available for samples (the
// ledger reads that figure, less what the process's sample memory holds). "peakVsAvailable" is the most sample
// memory the process held during the loads over the 160 MiB (1 or less: within the machine), "loaded" how many
// loads succeeded.
//
// settings/<layout MiB>: InstrumentFileSettings::read, as a save during a load calls it, on a file whose layout text
// is that large, with the file in the page cache. "vsReadingTheBytes" is its time over reading the file's bytes
// through the engine's file stream, "vsByteAtATime" its time over reading the layout one byte at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/InstrumentFileSettings.h"
#include "engine/SampleMemoryLedger.h"
#include "engine/SampleMemoryReleaser.h"
#include "engine/ZInstrument.h"
#include "engine/platform/FileStream.h"
#include "engine/platform/PageMemory.h"
#include "tests/support/ProcessStatus.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZqxWriter.h"

namespace
{
double seconds (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

#if defined(__linux__)
void load (benchmark::State& state)
{
    const auto zones = static_cast<int> (state.range (0));
    const auto frames = static_cast<std::size_t> (state.range (1)) * 1024 / 4;
    const bool streaming = state.range (2) != 0;

    TempDir dir;
    const auto path = dir.file ("shared.zqx");
    {
        std::vector<std::int16_t> tone (frames * 2);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int16_t> ((i * 37) % 20000);
        ZqxWriter writer;
        writer.embedded (true).instrumentSettings ([=] (ZInstrumentSettings& s) {
            s.savedDiskStreaming = streaming ? 1 : 0;
            s.savedUse16BitSamples = 1;
            s.savedPolyphony = 16;
        });
        writer.group ("G");
        for (int z = 0; z < zones; ++z)
            writer.zone ("one.wav", [=] (ZZoneSettings& s) {
                wholeSample (frames) (s);
                s.keyLow = s.keyHigh = static_cast<std::int8_t> (z % 128);
            }).embeddedSample (EmbeddedRecord::int16 (2, tone));
        writer.write (path);
    }

    const double distinct = static_cast<double> (frames) * 2 * sizeof (std::int16_t);
    double rise = 0.0;
    for (auto _ : state)
    {
        ZInstrument engine;
        const double before = ProcessStatus::residentMiB();
        ProcessStatus::resetPeak();
        if (! engine.loadFromFile (path))
            state.SkipWithError ("the load failed");
        rise = (ProcessStatus::peakResidentMiB() - before) * 1048576.0;
    }
    state.counters["peakVsDistinctSamples"] = rise / distinct;
    state.counters["peakMiB"] = rise / (1024.0 * 1024.0);
}
BENCHMARK (load)->Args ({ 1, 1024, 0 })->Args ({ 2000, 1024, 0 })->Args ({ 2000, 4096, 0 })->Args ({ 2000, 1024, 1 })
    ->Unit (benchmark::kMillisecond)->Iterations (3);
#endif

void together (benchmark::State& state)
{
    const auto instances = static_cast<int> (state.range (0));
    constexpr std::uint64_t mebibyte = std::uint64_t { 1 } << 20;
    constexpr std::uint64_t soundBytes = 64 * mebibyte, forSamples = 160 * mebibyte, roomForHost = 512 * mebibyte;

    TempDir dir;
    const auto path = dir.file ("large.zqx");
    ZqxWriter().embedded (true).instrumentSettings ([] (ZInstrumentSettings& s) {
        s.savedDiskStreaming = 0;
        s.savedUse16BitSamples = 1;
    }).group ("G").zone ("one.wav", wholeSample (soundBytes / 4)).embeddedSample (
        EmbeddedRecord::int16 (2, std::vector<std::int16_t> (soundBytes / 2, 1000))).write (path);

    std::mutex lock;
    std::condition_variable changed;
    int readings = 0;
    auto& ledger = SampleMemoryLedger::ofModule();
    ledger.setMemoryReader ([&] {
        std::unique_lock<std::mutex> guard (lock);
        ++readings;
        changed.notify_all();
        changed.wait_for (guard, std::chrono::seconds (30), [&] { return readings % instances == 0; });
        const auto held = std::min<std::uint64_t> (platform::pageBytesInUse(), forSamples);
        return SampleMemoryLedger::MemoryReading { roomForHost + forSamples - held, std::uint64_t { 4096 } * mebibyte };
    });

    double peak = 0.0;
    int loaded = 0;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<ZInstrument>> engines;
        for (int i = 0; i < instances; ++i)
            engines.push_back (std::make_unique<ZInstrument>());
        SampleMemoryReleaser::ofModule().finishPending (60000);
        const auto before = platform::pageBytesInUse();
        platform::resetPeakPageBytes();

        std::vector<std::thread> threads;
        std::vector<char> results (static_cast<std::size_t> (instances), 0);
        for (int i = 0; i < instances; ++i)
            threads.emplace_back ([&, i] { results[static_cast<std::size_t> (i)] = engines[static_cast<std::size_t> (i)]->loadFromFile (path); });
        for (auto& thread : threads)
            thread.join();

        peak = static_cast<double> (platform::peakPageBytes() - before);
        loaded = static_cast<int> (std::count (results.begin(), results.end(), 1));
    }
    ledger.setMemoryReader (nullptr);
    state.counters["peakVsAvailable"] = peak / static_cast<double> (forSamples);
    state.counters["loaded"] = loaded;
}
BENCHMARK (together)->Arg (2)->Arg (4)->Unit (benchmark::kMillisecond)->Iterations (2);

void settings (benchmark::State& state)
{
    const auto layoutBytes = static_cast<std::size_t> (state.range (0)) << 20;
    TempDir dir;
    const auto path = dir.file ("layout.zqx");
    ZqxWriter().name ("N").vendor ("V").layoutXml (std::string (layoutBytes - 1, 'x')).group ("G").write (path);
    // Magic, version, flag, "N", "V", the settings block, the empty reserved text and the image size.
    constexpr std::int64_t layoutOffset = 4 + 4 + 1 + 2 + 2 + 592 + 1 + 4;

    const auto readTheBytes = [&] {
        std::vector<std::uint8_t> buffer (65536);
        auto stream = openFileForReading (path);
        while (stream->read (buffer.data(), buffer.size()) > 0) {}
    };
    const auto byteAtATime = [&] {
        auto stream = openFileForReading (path);
        char c = 1;
        stream->seek (layoutOffset);
        while (c != 0 && stream->read (&c, 1) == 1) {}
    };
    readTheBytes(); // into the page cache

    double readSeconds = 0.0, bytewiseSeconds = 0.0, settingsSeconds = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        readTheBytes();
        readSeconds += seconds (start);

        start = std::chrono::steady_clock::now();
        byteAtATime();
        bytewiseSeconds += seconds (start);

        start = std::chrono::steady_clock::now();
        const auto read = InstrumentFileSettings::read (path);
        settingsSeconds += seconds (start);
        if (! read)
            state.SkipWithError ("the file's settings were not read");
        state.SetIterationTime (seconds (start));
    }
    const auto n = static_cast<double> (state.iterations());
    state.counters["settingsMs"] = settingsSeconds / n * 1000.0;
    state.counters["vsReadingTheBytes"] = settingsSeconds / readSeconds;
    state.counters["vsByteAtATime"] = settingsSeconds / bytewiseSeconds;
}
BENCHMARK (settings)->Arg (1)->Arg (50)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
