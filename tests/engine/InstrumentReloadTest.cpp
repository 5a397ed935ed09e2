/*
 * Writes instrument files whose zones carry embedded sample records built from a seeded pattern,
 * loads them one after another into a single ZInstrument, and checks that every zone holds exactly
 * its record converted to the engine's storage width. Sound describes one record. int16Pattern and
 * floatPattern generate its samples, recordOf wraps them, and writeInstrument puts one zone per
 * sound into a single group. expectInstrument then compares each zone through holds against
 * expectedSamples. The whole sequence runs once with 16-bit storage and once with float storage,
 * which writeInstrument sets through the saved 16-bit flag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZqxWriter.h"

namespace
{
struct Sound
{
    int channels;
    std::uint64_t frames;
    // True stores the record as 32-bit floats, false as 16-bit integers.
    bool floatRecord;
    // Shifts the pattern, so that sounds with different seeds hold different samples.
    int seed;
};

std::vector<std::int16_t> int16Pattern (const Sound& s)
{
    // The count of interleaved samples is frames times channels, multiplied in 64 bits.
    std::vector<std::int16_t> out (s.frames * static_cast<std::uint64_t> (s.channels));
    // Each value is (i * 7919 + seed * 104729) mod 65536, moved down by 32768 to fill the int16
    // range; for seed 1 and i 0 that is 39193 - 32768 = 6425.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t> (static_cast<int> ((i * 7919 + static_cast<std::size_t> (s.seed) * 104729) % 65536) - 32768);
    return out;
}

std::vector<float> floatPattern (const Sound& s)
{
    // Dividing by 40000 keeps every value within about ±0.82, so scaling by 32768 later stays
    // inside the int16 range.
    std::vector<float> out;
    for (auto v : int16Pattern (s))
        out.push_back (static_cast<float> (v) / 40000.0f);
    return out;
}

EmbeddedRecord recordOf (const Sound& s)
{
    return s.floatRecord ? EmbeddedRecord::float32 (s.channels, floatPattern (s))
                         : EmbeddedRecord::int16 (s.channels, int16Pattern (s));
}

// What a zone holds for the sound: the stored samples in the engine's width.
template <typename Sample>
std::vector<Sample> expectedSamples (const Sound& s)
{
    std::vector<Sample> out;
    // A float record read into 16-bit storage is scaled by 32768 and truncated by the cast. An
    // int16 record read into float storage is divided by 32768, so 6425 becomes about 0.196.
    if (s.floatRecord)
        for (auto v : floatPattern (s))
            out.push_back (std::is_same_v<Sample, float> ? static_cast<Sample> (v) : static_cast<Sample> (static_cast<std::int16_t> (v * 32768.0f)));
    else
        for (auto v : int16Pattern (s))
            out.push_back (std::is_same_v<Sample, float> ? static_cast<Sample> (static_cast<float> (v) / 32768.0f) : static_cast<Sample> (v));
    return out;
}

std::string writeInstrument (const TempDir& dir, const std::string& name, bool int16, const std::vector<Sound>& sounds)
{
    ZqxWriter writer;
    writer.embedded (true).instrumentSettings ([=] (ZInstrumentSettings& s) {
        s.savedPolyphony = 4;
        s.savedDiskStreaming = 0;
        // The storage width is a saved setting, so each storage mode needs its own pair of files.
        s.savedUse16BitSamples = int16 ? 1 : 0;
    });
    writer.group ("G");
    // Zones are named after the file plus their index, and each one spans its whole sample.
    for (std::size_t i = 0; i < sounds.size(); ++i)
        writer.zone (name + std::to_string (i), wholeSample (sounds[i].frames)).embeddedSample (recordOf (sounds[i]));
    const auto path = dir.file (name + ".zqx");
    writer.write (path);
    return path;
}

template <typename Sample>
bool holds (const ZZone& zone, const std::vector<Sample>& expected)
{
    // Reads the buffer of the requested width; a zone without one fails the check.
    const Sample* data = nullptr;
    if constexpr (std::is_same_v<Sample, float>)
        data = zone.getFloatFrames();
    else
        data = zone.getInt16Frames();
    // The count must match before memcmp compares bytes, so only bit-exact samples pass.
    return data != nullptr && zone.heldFrames() * static_cast<std::uint64_t> (zone.channelCount()) == expected.size()
        && std::memcmp (data, expected.data(), expected.size() * sizeof (Sample)) == 0;
}

template <typename Sample>
void expectInstrument (const ZInstrument& engine, const std::vector<Sound>& sounds)
{
    ASSERT_EQ (engine.getNumGroups(), 1);
    const ZGroup* group = engine.getGroup (0);
    // Zone count must equal the sound count before zones are indexed.
    ASSERT_EQ (group->getNumZones(), static_cast<int> (sounds.size()));
    for (std::size_t i = 0; i < sounds.size(); ++i)
        EXPECT_TRUE (holds (*group->getZone (static_cast<int> (i)), expectedSamples<Sample> (sounds[i]))) << "zone " << i;
}
} // namespace

// Loads that replace an instrument reuse its sample memory: every zone still holds exactly its own record, whether
// the new sounds are as large as the old ones, smaller or larger, and whatever the old memory held.
TEST (InstrumentReload, LargeSamplesReadExactlyIntoReusedMemory)
{
    TempDir dir;
    const std::vector<Sound> first { { 2, 300000, false, 1 }, { 1, 700000, false, 2 }, { 2, 200000, true, 3 } };
    // The second instrument has four zones instead of three: one tiny sound, and others both
    // larger and smaller than those of the first.
    const std::vector<Sound> second { { 1, 500000, false, 4 }, { 2, 400000, true, 5 }, { 1, 1000, false, 6 },
                                      { 2, 600000, false, 7 } };

    for (const bool int16 : { true, false })
    {
        SCOPED_TRACE (int16 ? "int16 storage" : "float storage");
        const auto a = writeInstrument (dir, "a", int16, first);
        const auto b = writeInstrument (dir, "b", int16, second);
        const auto check = [int16] (const ZInstrument& engine, const std::vector<Sound>& sounds) {
            if (int16)
                expectInstrument<std::int16_t> (engine, sounds);
            else
                expectInstrument<float> (engine, sounds);
        };

        ZInstrument engine;
        // Loading a twice reuses memory of the same sizes. b then brings different and larger
        // sizes, and a last reads into memory that b filled.
        for (const auto& [path, sounds] : { std::pair { a, first }, std::pair { a, first }, std::pair { b, second },
                                            std::pair { a, first } })
        {
            SCOPED_TRACE (path);
            ASSERT_TRUE (engine.loadFromFile (path));
            check (engine, sounds);
        }
    }
}
