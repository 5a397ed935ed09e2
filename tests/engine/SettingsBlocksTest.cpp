/*
 * Checks the byte form of the instrument, group and zone settings blocks. writeSettingsBlock fills
 * sizeof(Block) bytes, readSettingsBlock takes at most the given length, and copySettingsBlock and
 * the copy constructor must carry every byte. Fields sit at fixed little-endian offsets. The typed
 * tests run once for each of the three block types, and the last test pins the defaults.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "engine/ZGroupSettings.h"
#include "engine/ZInstrumentSettings.h"
#include "engine/ZZoneSettings.h"

namespace
{
template <typename Block>
std::vector<std::uint8_t> bytesOf (const Block& block)
{
    std::vector<std::uint8_t> bytes (sizeof (Block));
    writeSettingsBlock (block, bytes.data());
    return bytes;
}

template <typename Block>
std::vector<std::uint8_t> patternBytes()
{
    std::vector<std::uint8_t> bytes (sizeof (Block));
    // Counting up from 7 (wrapping past 255) gives each byte a different value from its
    // neighbours, so a dropped, shifted or swapped byte shows.
    std::iota (bytes.begin(), bytes.end(), std::uint8_t { 7 });
    return bytes;
}
} // namespace

template <typename Block>
class SettingsBlockBytes : public ::testing::Test {};
using Blocks = ::testing::Types<ZInstrumentSettings, ZGroupSettings, ZZoneSettings>;
TYPED_TEST_SUITE (SettingsBlockBytes, Blocks);

TYPED_TEST (SettingsBlockBytes, EveryByteSurvivesReadCopyAndWrite)
{
    const auto original = patternBytes<TypeParam>();
    TypeParam block;
    readSettingsBlock (block, original.data(), original.size());
    TypeParam copy;
    copySettingsBlock (copy, block);
    EXPECT_EQ (bytesOf (copy), original);
    EXPECT_TRUE (settingsBlocksEqual (copy, block));

    TypeParam viaCopyConstructor (block);
    EXPECT_EQ (bytesOf (viaCopyConstructor), original);
}

TYPED_TEST (SettingsBlockBytes, ShortReadKeepsTheTail)
{
    const TypeParam defaults;
    const auto before = bytesOf (defaults);
    const auto source = patternBytes<TypeParam>();
    // Bytes 0 to 31 come from the source. Bytes 32 and 33 lie inside the length but belong to a
    // field the read cannot complete, so they and everything after must keep the defaults.
    const std::size_t cut = 34; // inside the field at offset 32

    TypeParam block;
    readSettingsBlock (block, source.data(), cut);
    const auto after = bytesOf (block);
    EXPECT_TRUE (std::equal (source.begin(), source.begin() + 32, after.begin()));
    EXPECT_TRUE (std::equal (before.begin() + 32, before.end(), after.begin() + 32));
}

TEST (SettingsBlocks, FieldsLieAtTheirLittleEndianOffsets)
{
    ZInstrumentSettings instrument;
    instrument.reverbMix = 0.25f;
    instrument.accentColour = 0xff102030u;
    auto bytes = bytesOf (instrument);
    float mix;
    // reverbMix lies at offset 188.
    std::memcpy (&mix, bytes.data() + 188, 4);
    EXPECT_EQ (mix, 0.25f);
    // accentColour lies at offset 100: its low byte 0x30 comes first and its high byte 0xff last,
    // at 103.
    EXPECT_EQ (bytes[100], 0x30);
    EXPECT_EQ (bytes[103], 0xff);

    ZZoneSettings zone;
    zone.loopEnd = 0x0102030405060708ull;
    bytes = bytesOf (zone);
    // loopEnd spans offsets 48 to 55, lowest byte first.
    EXPECT_EQ (bytes[48], 0x08);
    EXPECT_EQ (bytes[55], 0x01);

    ZGroupSettings group;
    group.velocityHigh = 100;
    group.velocityLow = 20;
    bytes = bytesOf (group);
    // velocityHigh lies at offset 56 and velocityLow at offset 60.
    EXPECT_EQ (bytes[56], 100);
    EXPECT_EQ (bytes[60], 20);
}

TEST (SettingsBlocks, DefaultsOfANewEngineAndANewGroup)
{
    const ZInstrumentSettings s;
    EXPECT_EQ (s.streamBufferFrames, 44100);
    EXPECT_EQ (s.savedPolyphony, 32);
    EXPECT_EQ (s.interpolation, 2);
    EXPECT_EQ (s.lfoTarget, 1);
    EXPECT_EQ (s.lfoSource, 1);
    EXPECT_EQ (s.lfoRate, 3.0f);
    EXPECT_EQ (s.velocityFloorDb, -48);
    EXPECT_EQ (s.clipOutput, 1);
    EXPECT_EQ (s.distortionGain, 0.7f);
    EXPECT_EQ (s.delayFeedback, 0.01f);
    EXPECT_EQ (s.reverbDamping, 1.0f);
    EXPECT_EQ (s.reverbMix, 0.5f);
    EXPECT_EQ (s.reserved192[99], 0u);

    const ZGroupSettings g;
    EXPECT_EQ (g.triggerController, 1);
    EXPECT_EQ (g.triggerValueHigh, 0);
    EXPECT_EQ (g.keyHigh, 127);
    EXPECT_EQ (g.velocityHigh, 127);
    EXPECT_EQ (g.sustain, 1.0f);
    EXPECT_EQ (g.active, 0);

    // A default zone block is all zero bytes.
    const auto zone = bytesOf (ZZoneSettings {});
    EXPECT_TRUE (std::all_of (zone.begin(), zone.end(), [] (auto b) { return b == 0; }));
}
