#include <gtest/gtest.h>

#include "engine/InstrumentFileSettings.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

namespace
{
// Embedded samples with a record shared by path, one with an empty path and a float one; a marked instrument block.
ZqxWriter embeddedInstrument()
{
    return ZqxWriter().embedded (true).image ({ 1, 2, 3 }).layoutXml ("<PLAYER/>").extraStrings ({ "one", "two" })
        .instrumentSettings ([] (ZInstrumentSettings& s) {
            s.savedPolyphony = 4;
            s.gainDb = -7.0f;
            s.lfoRate = 3.0f;
            s.delayMix = 0.125f;
        })
        .group ("A").groupSettings ([] (ZGroupSettings& g) { g.gainDb = -3.0f; g.tune = 2.0f; })
        .zone ("a.wav", wholeSample (4)).embeddedSample (EmbeddedRecord::int16 (1, { 1, 2, 3, 4 }))
        .zone ("a.wav", wholeSample (4))
        .zone ("", wholeSample (2)).embeddedSample (EmbeddedRecord::int16 (2, { 1, -1, 2, -2 }))
        .group ("B").groupSettings ([] (ZGroupSettings& g) { g.active = 1; g.pan = -0.5f; })
        .zone ("f.wav", wholeSample (3)).embeddedSample (EmbeddedRecord::float32 (1, { 0.125f, -0.375f, 0.75f }));
}

// WAV samples next to the instrument, one of them missing; no group active in the file.
ZqxWriter externalInstrument()
{
    return ZqxWriter().instrumentSettings ([] (ZInstrumentSettings& s) { s.savedPolyphony = 4; s.pan = 0.25f; })
        .group ("A").groupSettings ([] (ZGroupSettings& g) { g.release = 0.5f; })
        .zone ("smp/a.wav", wholeSample (100)).zone ("smp/missing.wav", wholeSample (100))
        .group ("B").zone ("smp/a.wav", wholeSample (100));
}
} // namespace

// What is read without the samples equals what a load leaves in the engine: the instrument block past the engine's
// own sizes (which the load fits to the machine) and every group block, the activation of the first group included.
TEST (InstrumentFileSettings, BlocksAreThoseALoadLeaves)
{
    TempDir dir;
    WavWriter().samples (constantSamples (100, 1, 1000)).write (dir.file ("smp/a.wav"));

    const std::pair<const char*, ZqxWriter> cases[] { { "embedded", embeddedInstrument() }, { "external", externalInstrument() } };
    for (const auto& [name, writer] : cases)
    {
        SCOPED_TRACE (name);
        const auto path = dir.file (std::string (name) + ".zqx");
        writer.write (path);

        ZInstrument engine;
        ASSERT_TRUE (engine.loadFromFile (path));
        const auto read = InstrumentFileSettings::read (path);
        ASSERT_TRUE (read.has_value());

        const auto loaded = blockBytes (engine.settings), fromFile = blockBytes (read->instrument);
        EXPECT_EQ (std::vector<std::uint8_t> (loaded.begin() + 32, loaded.end()), std::vector<std::uint8_t> (fromFile.begin() + 32, fromFile.end()));
        ASSERT_EQ (read->groups.size(), static_cast<std::size_t> (engine.getNumGroups()));
        for (int g = 0; g < engine.getNumGroups(); ++g)
            EXPECT_EQ (blockBytes (read->groups[static_cast<std::size_t> (g)]), blockBytes (engine.getGroup (g)->settings)) << g;
    }
}

// A file cut anywhere gives nothing, as the loader refuses it; the whole file reads.
TEST (InstrumentFileSettings, FileCutAtEveryByteGivesNothing)
{
    TempDir dir;
    const auto bytes = embeddedInstrument().bytes();
    const auto path = dir.file ("cut.zqx");
    std::vector<std::size_t> read;
    for (std::size_t n = 0; n < bytes.size(); ++n)
    {
        writeFileBytes (path, std::vector<std::uint8_t> (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (n)));
        if (InstrumentFileSettings::read (path))
            read.push_back (n);
    }
    EXPECT_EQ (read, std::vector<std::size_t> {}) << "cuts that were read";

    writeFileBytes (path, bytes);
    EXPECT_TRUE (InstrumentFileSettings::read (path).has_value());
    EXPECT_FALSE (InstrumentFileSettings::read (dir.file ("none.zqx")).has_value());
}
