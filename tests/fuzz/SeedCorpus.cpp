// Writes the seed corpus of the fuzz targets from the test fixture writers: seed_corpus <folder>.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/ByteWriter.h"
#include "tests/support/EmbeddedRecord.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: seed_corpus <folder>\n";
        return 1;
    }
    const std::filesystem::path root (argv[1]);
    const auto put = [&] (const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories (root / target);
        writeFileBytes ((root / target / name).string(), bytes);
    };

    put ("fuzz_wave_file", "mono16", WavWriter().samples (rampSamples (32, 1)).bytes());
    put ("fuzz_wave_file", "stereo24-loop", WavWriter().format (2, 24).samples (rampSamples (32, 2)).rootKey (60).loop (4, 20).bytes());
    put ("fuzz_wave_file", "mono8-odd-list", WavWriter().format (1, 8).samples (constantSamples (9, 1, 200))
        .chunk ("LIST", { 'a', 'b', 'c' }, WavWriter::Place::beforeData).loop (1, 8).bytes());
    put ("fuzz_wave_file", "stereo32-cue", WavWriter().format (2, 32).samples (rampSamples (8, 2))
        .chunk ("cue ", std::vector<std::uint8_t> (28, 0), WavWriter::Place::beforeFormat).bytes());

    put ("fuzz_embedded_record", "int16-stereo", EmbeddedRecord::int16 (2, { 1, 2, 3, 4, 5, 6 }).bytes());
    put ("fuzz_embedded_record", "float-mono", EmbeddedRecord::float32 (1, { 0.5f, -0.25f, 1.5f }).bytes());

    put ("fuzz_instrument_file", "embedded", ZqxWriter().embedded (true).layoutXml ("<PLAYER/>").extraStrings ({ "s" })
        .instrumentSettings ([] (ZInstrumentSettings& s) { s.savedPolyphony = 2; s.savedStreamBufferFrames = 16; })
        .group ("A").groupSettings ([] (ZGroupSettings& g) { g.active = 1; })
        .zone ("a.wav", wholeSample (4)).embeddedSample (EmbeddedRecord::int16 (1, { 1, 2, 3, 4 }))
        .zone ("a.wav", wholeSample (4))
        .zone ("", wholeSample (2)).zoneSettings ([] (ZZoneSettings& z) { z.loopCrossfade = 1; z.playMode = 2; })
        .embeddedSample (EmbeddedRecord::float32 (2, { 0.1f, 0.2f, 0.3f, 0.4f }))
        .group ("B").bytes());
    put ("fuzz_instrument_file", "wav-paths", ZqxWriter().image ({ 1, 2, 3 })
        .group ("A").zone ("..\\smp\\a.wav", wholeSample (4)).bytes());
    return 0;
}
