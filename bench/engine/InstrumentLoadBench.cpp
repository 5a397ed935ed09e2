// Load time of a large instrument file, reported as the counter "vsReadingTheBytes": the time of
// ZInstrument::loadFromFile relative to reading the same bytes (the instrument file and, for external samples, every
// WAV file it names) through the engine's file stream in this run. The engine is made once per run, so its first load
// takes fresh memory and the later ones replace the instrument; "firstVsReadingTheBytes" is the first load alone.
// Arguments: zone count, embedded samples (1) or external WAV files (0), disk streaming (1) or memory (0), and frames
// per zone (16-bit mono; 100 zones of 2^20 frames, 1,000 of 100,000 or 3,000 of 35,000 make about 200 MiB).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/ZInstrument.h"
#include "engine/platform/FileStream.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

namespace
{
struct LargeInstrument
{
    TempDir dir;
    std::string path = dir.file ("large.zqx");
    std::vector<std::string> filesRead { path };

    LargeInstrument (int zones, bool embedded, bool streaming, std::size_t sampleFrames)
    {
        ZqxWriter writer;
        writer.embedded (embedded).instrumentSettings ([=] (ZInstrumentSettings& s) {
            s.savedDiskStreaming = streaming ? 1 : 0;
            s.savedStreamBufferFrames = 1024;
            s.savedPolyphony = 16;
        });

        std::vector<std::int16_t> tone (sampleFrames);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int16_t> ((i * 37) % 20000);

        constexpr int zonesPerGroup = 88 * 4;
        for (int z = 0; z < zones; ++z)
        {
            if (z % zonesPerGroup == 0)
                writer.group ("Group " + std::to_string (z / zonesPerGroup));
            const int key = 21 + (z % 88), layer = (z / 88) % 4;
            const auto sample = "samples\\s" + std::to_string (z) + ".wav";
            writer.zone (sample, [=] (ZZoneSettings& s) {
                wholeSample (sampleFrames) (s);
                s.keyLow = key;
                s.keyHigh = key;
                s.velocityLow = layer * 32;
                s.velocityHigh = layer * 32 + 31;
            });
            if (embedded)
            {
                writer.embeddedSample (EmbeddedRecord::int16 (1, tone));
            }
            else
            {
                const auto wav = dir.file ("samples/s" + std::to_string (z) + ".wav");
                WavWriter().samples (std::vector<std::int64_t> (tone.begin(), tone.end())).write (wav);
                filesRead.push_back (wav);
            }
        }
        writer.write (path);
    }
};

double seconds (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

double readEveryByte (const std::vector<std::string>& files)
{
    std::vector<std::uint8_t> buffer (65536);
    const auto start = std::chrono::steady_clock::now();
    std::size_t total = 0;
    for (const auto& file : files)
        if (auto stream = openFileForReading (file))
            while (const auto got = stream->read (buffer.data(), buffer.size()))
                total += got;
    benchmark::DoNotOptimize (total);
    return seconds (start);
}

void loadLargeInstrument (benchmark::State& state)
{
    const LargeInstrument instrument (static_cast<int> (state.range (0)), state.range (1) != 0, state.range (2) != 0,
                                      static_cast<std::size_t> (state.range (3)));
    ZInstrument engine;
    double loading = 0.0, reading = 0.0, firstLoad = 0.0, firstRead = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = engine.loadFromFile (instrument.path);
        const auto load = seconds (start);
        loading += load;
        if (! loaded)
            state.SkipWithError ("the instrument did not load");

        state.PauseTiming();
        const auto read = readEveryByte (instrument.filesRead);
        reading += read;
        if (firstLoad == 0.0)
        {
            firstLoad = load;
            firstRead = read;
        }
        state.ResumeTiming();
    }

    state.counters["vsReadingTheBytes"] = loading / reading;
    state.counters["firstVsReadingTheBytes"] = firstLoad / firstRead;
}
} // namespace

BENCHMARK (loadLargeInstrument)
    ->ArgsProduct ({ { 500, 3000 }, { 1, 0 }, { 0, 1 }, { 4096 } })
    ->Args ({ 100, 1, 0, 1 << 20 })
    ->Args ({ 1000, 1, 0, 100000 })
    ->Args ({ 3000, 1, 0, 35000 })
    ->ArgNames ({ "zones", "embedded", "streaming", "frames" })
    ->Unit (benchmark::kMillisecond);
