// Writes the seed corpus of every fuzz target from the test fixture writers: seed_corpus <folder> creates
// <folder>/fuzz_<target>/seed-<n> files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/EmbeddedRecord.h"
#include "tests/support/HostileSettings.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

namespace
{
void writeSeeds (const std::filesystem::path& folder, const std::vector<std::vector<std::uint8_t>>& seeds)
{
    std::filesystem::create_directories (folder);
    for (std::size_t i = 0; i < seeds.size(); ++i)
    {
        std::ofstream out (folder / ("seed-" + std::to_string (i)), std::ios::binary);
        out.write (reinterpret_cast<const char*> (seeds[i].data()), static_cast<std::streamsize> (seeds[i].size()));
    }
}

std::vector<std::vector<std::uint8_t>> waveSeeds()
{
    std::vector<std::vector<std::uint8_t>> seeds;
    for (int bits : { 8, 16, 24, 32 })
        for (int channels : { 1, 2 })
        {
            const auto samples = bits == 8 ? constantSamples (40, channels, 160) : rampSamples (40, channels);
            seeds.push_back (WavWriter().format (channels, bits).samples (samples).bytes());
            seeds.push_back (WavWriter().format (channels, bits).samples (samples).loop (4, 30).rootKey (64)
                                 .chunk ("LIST", { 1, 2, 3 }, WavWriter::Place::beforeData).bytes());
        }

    // Readable damage: data cut short, loops that cannot be used.
    const auto base = [] { return WavWriter().format (2, 16).samples (rampSamples (40, 2)); };
    seeds.push_back (base().dataSize (0xffffffffu).bytes());
    seeds.push_back (base().riffSize (0xffffffffu).truncateTo (90).bytes());
    seeds.push_back (base().loop (10, 10).bytes());
    seeds.push_back (base().loop (20, 400).bytes());
    seeds.push_back (base().rootKey (60).loopCount (-1).bytes());
    return seeds;
}

std::vector<std::vector<std::uint8_t>> recordSeeds()
{
    return { EmbeddedRecord::int16 (1, { 1, -2, 3, -4, 5 }).bytes(),
             EmbeddedRecord::int16 (2, { 100, -100, 200, -200 }).bytes(),
             EmbeddedRecord::float32 (2, { 0.5f, -0.5f, 0.25f, -0.25f }).bytes() };
}

std::vector<std::vector<std::uint8_t>> instrumentSeeds()
{
    const auto activeGroup = [] (ZGroupSettings& g) { g.active = 1; };
    std::vector<std::vector<std::uint8_t>> seeds {
        ZqxWriter().embedded (true)
            .group ("Layer").groupSettings (activeGroup)
            .zone ("a.wav", wholeSample (6)).embeddedSample (EmbeddedRecord::int16 (1, { 1, 2, 3, 4, 5, 6 }))
            .zone ("b.wav", [] (ZZoneSettings& z) {
                wholeSample (4) (z);
                z.playMode = 2;
                z.loopStart = 1;
                z.loopEnd = 3;
            })
            .embeddedSample (EmbeddedRecord::float32 (2, { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f }))
            .bytes(),
        ZqxWriter().instrumentSettings ([] (ZInstrumentSettings& s) { s.savedDiskStreaming = 0; })
            .layoutXml ("<Player/>").group ("External").groupSettings (activeGroup)
            .zone ("..\\samples\\missing.wav", wholeSample (10)).bytes(),
    };

    // One small streaming instrument per hostile setting.
    for (const auto& hostile : hostileSettings())
        seeds.push_back (ZqxWriter().embedded (true)
                             .instrumentSettings ([&] (ZInstrumentSettings& s) {
                                 s.savedPolyphony = 4;
                                 s.savedStreamBufferFrames = 16;
                                 if (hostile.instrument)
                                     hostile.instrument (s);
                             })
                             .group ("G").groupSettings ([&] (ZGroupSettings& g) {
                                 g.active = 1;
                                 if (hostile.group)
                                     hostile.group (g);
                             })
                             .zone ("a.wav", [&] (ZZoneSettings& z) {
                                 wholeSample (40) (z);
                                 z.playMode = 2;
                                 z.loopStart = std::uint64_t { 10 };
                                 z.loopEnd = std::uint64_t { 30 };
                                 if (hostile.zone)
                                     hostile.zone (z);
                             })
                             .embeddedSample (EmbeddedRecord::int16 (1, std::vector<std::int16_t> (40, 20000)))
                             .bytes());
    return seeds;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: seed_corpus <folder>\n");
        return 2;
    }
    const std::filesystem::path root (argv[1]);
    writeSeeds (root / "fuzz_wave_file", waveSeeds());
    writeSeeds (root / "fuzz_embedded_record", recordSeeds());
    writeSeeds (root / "fuzz_instrument_file", instrumentSeeds());
    return 0;
}
