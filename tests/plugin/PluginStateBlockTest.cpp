/*
 * Checks the byte layout of the plugin state that `PluginStateBlock` writes and reads. The state
 * is a zero-terminated UTF-8 instrument path, then a 592-byte instrument settings image, two int32
 * words (group count and current group index), then one 580-byte image per group. The tests build
 * settings blocks whose words are all distinct, assemble states with `appendPath` and
 * `appendSettings`, and check each offset. They also check that `split` and `parseSettings` reject
 * or partly accept cut or inconsistent input, and which instrument and group fields the restore
 * functions take from a saved image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "plugin/PluginStateBlock.h"

namespace
{
    using namespace PluginStateBlock;

    // Copies the whole block, so the result's size is `getSize()` and it stays valid after the
    // block goes.
    std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
    {
        const auto* p = static_cast<const std::uint8_t*> (block.getData());
        return { p, p + block.getSize() };
    }

    // Reads in the machine's byte order through memcpy, so `offset` need not be aligned; the
    // caller keeps `offset + 4` within `bytes`.
    std::int32_t int32At (const std::vector<std::uint8_t>& bytes, std::size_t offset)
    {
        std::int32_t v;
        std::memcpy (&v, bytes.data() + offset, 4);
        return v;
    }

    // A block whose every word differs from the defaults and from its neighbours: small integers that read as
    // finite floats too.
    template <typename Block>
    Block markedBlock (std::uint32_t seed)
    {
        Block block;
        std::uint8_t bytes[sizeof (Block)];
        // Each 4-byte word holds the float of `seed` plus its byte offset. For seed 1000 the words
        // read 1000.0, 1004.0, 1008.0 and so on, all exact in a float and, as integers, far from
        // zero and from one another.
        for (std::size_t i = 0; i < sizeof (Block); i += 4)
        {
            const float value = static_cast<float> (seed + i);
            std::memcpy (bytes + i, &value, 4);
        }
        // The block is filled through `readSettingsBlock` rather than by assigning fields, so
        // every field in the image gets its marked value.
        readSettingsBlock (block, bytes, sizeof (bytes));
        return block;
    }

    ZInstrumentSettings markedInstrument (std::uint32_t seed) { return markedBlock<ZInstrumentSettings> (seed); }
    ZGroupSettings markedGroup (std::uint32_t seed) { return markedBlock<ZGroupSettings> (seed); }

    juce::MemoryBlock settingsPartOf (const ZInstrumentSettings& instrument, const std::vector<ZGroupSettings>& groups,
                                      std::int32_t current)
    {
        // `appendSettings` takes pointers, so this vector borrows from `groups`, which must
        // outlive the call.
        std::vector<const ZGroupSettings*> pointers;
        for (const auto& g : groups)
            pointers.push_back (&g);
        juce::MemoryBlock part;
        appendSettings (part, instrument, pointers, current);
        return part;
    }
}

TEST (PluginStateBlock, WritesPathBlocksCountsAndGroupsAtTheirOffsets)
{
    // The path has multi-byte UTF-8 characters, so its byte count `n` differs from its character
    // count.
    const juce::String path (juce::CharPointer_UTF8 ("/home/\xc3\xa9l\xc3\xa8ve/Pi\xc3\xa1no \xe2\x99\xab.zqx"));
    const auto instrument = markedInstrument (1000);
    const std::vector<ZGroupSettings> groups { markedGroup (2000), markedGroup (3000), markedGroup (4000) };

    juce::MemoryBlock block;
    appendPath (block, path);
    const auto settingsPart = settingsPartOf (instrument, groups, 1);
    block.append (settingsPart.getData(), settingsPart.getSize());
    const auto bytes = bytesOf (block);

    const std::string utf8 (path.toRawUTF8());
    const auto n = utf8.size() + 1;
    // The settings part is 600 bytes plus 580 per group: 592 for the instrument block and 8 for
    // the two counts. With three groups that is `n + 2340`.
    ASSERT_EQ (bytes.size(), n + 600 + 580 * groups.size());
    // The std::string built from raw bytes stops at the first zero, so this checks both the path
    // text and that no zero comes earlier.
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes.data())), utf8);
    EXPECT_EQ (bytes[n - 1], 0);

    EXPECT_EQ (std::vector<std::uint8_t> (bytes.begin() + static_cast<long> (n), bytes.begin() + static_cast<long> (n + 592)),
               [&] { std::vector<std::uint8_t> v (592); writeSettingsBlock (instrument, v.data()); return v; }());
    // The count and the current index come straight after the instrument block, at `n + 592` and
    // `n + 596`.
    EXPECT_EQ (int32At (bytes, n + 592), 3);
    EXPECT_EQ (int32At (bytes, n + 596), 1);

    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        std::vector<std::uint8_t> expected (580);
        writeSettingsBlock (groups[g], expected.data());
        // Group `g` starts after the path, the 600 bytes and `g` earlier groups. Group 2, for
        // example, starts at `n + 1760`.
        const auto start = bytes.begin() + static_cast<long> (n + 600 + 580 * g);
        EXPECT_EQ (std::vector<std::uint8_t> (start, start + 580), expected) << "group " << g;
    }
}

TEST (PluginStateBlock, PathFieldKeepsWholeCharactersWithinItsLimit)
{
    struct Case
    {
        juce::String path;
        std::size_t expectedBytes; // without the zero byte
    };

    const juce::String twoByte (juce::CharPointer_UTF8 ("\xc3\xa9"));
    juce::String longAscii, longTwoByte;
    for (int i = 0; i < 5000; ++i)
        longAscii << "a";
    longTwoByte << "/";
    // 2500 two-byte characters after "/" make 5001 bytes. A 4095-byte limit leaves "/" plus 2047
    // whole characters, with no half character at the end.
    for (int i = 0; i < 2500; ++i)
        longTwoByte << twoByte;

    const Case cases[] {
        { {}, 0 },
        { "/x.zqx", 6 },
        { longAscii, 4095 },
        { longTwoByte, 4095 },  // "/" then 2047 whole two-byte characters
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock block;
        appendPath (block, c.path);
        const auto bytes = bytesOf (block);
        // Each case gives its kept bytes plus exactly one zero byte, even for an empty path.
        ASSERT_EQ (bytes.size(), c.expectedBytes + 1);
        EXPECT_EQ (bytes.back(), 0);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (bytes.data()),
                                                           static_cast<int> (c.expectedBytes)));
        // The kept text must be a prefix of the path, so the cut drops only whole characters from
        // the end.
        EXPECT_TRUE (c.path.startsWith (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes.data()),
                                                                 static_cast<int> (c.expectedBytes))));
    }
}

TEST (PluginStateBlock, SplitsAtTheFirstZeroByteOrRejects)
{
    struct Case
    {
        std::vector<std::uint8_t> data;
        bool accepted;
        const char* path;
        std::size_t settingsBytes;
    };

    const Case cases[] {
        { {}, false, "", 0 },
        { { '/', 'a' }, false, "", 0 },                   // no zero byte anywhere
        { { 0 }, true, "", 0 },
        { { '/', 'a', 0 }, true, "/a", 0 },
        { { '/', 'a', 0, 1, 2, 0, 3 }, true, "/a", 4 },
        { { '/', 0xC3, 0 }, false, "", 0 },               // cut inside a character
        { { 0xFF, 0xFE, 0 }, false, "", 0 },
    };

    for (std::size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        // A case is accepted only when a zero byte exists and the bytes before it are valid UTF-8.
        // The settings part is everything after that first zero: for `/a 0 1 2 0 3` that is four
        // bytes, including the later zero.
        const auto split = PluginStateBlock::split (c.data.data(), c.data.size());
        ASSERT_EQ (split.has_value(), c.accepted) << "case " << i;
        if (split)
        {
            EXPECT_EQ (split->path, juce::String (c.path));
            EXPECT_EQ (split->settingsPart.getSize(), c.settingsBytes);
        }
    }
}

TEST (PluginStateBlock, SettingsPartIsCheckedAgainstItsLayoutAtEveryLength)
{
    const std::vector<ZGroupSettings> groups { markedGroup (10), markedGroup (20) };
    const auto full = settingsPartOf (markedInstrument (5), groups, 1);
    // Two groups give 600 + 1160 = 1760 bytes.
    ASSERT_EQ (full.getSize(), 600u + 2 * 580u);

    // Every cut: nothing below 600 bytes; the instrument block and counts from 600 on; the groups only when whole.
    for (std::size_t size = 0; size <= full.getSize(); ++size)
    {
        const juce::MemoryBlock cut (full.getData(), size);
        const auto parsed = parseSettings (cut);
        // Any size from 0 to 599 is rejected. At 600 and above the instrument block and both
        // counts are readable.
        ASSERT_EQ (parsed.has_value(), size >= 600) << size;
        if (! parsed)
            continue;
        EXPECT_EQ (parsed->groupCount, 2);
        EXPECT_EQ (parsed->currentGroupIndex, 1);
        // Group data is offered only when all `groupCount` images are present, which here means
        // the full 1760 bytes.
        EXPECT_EQ (parsed->groups != nullptr, size == full.getSize()) << size;
    }
}

TEST (PluginStateBlock, GroupCountsThatDoNotFitOfferNoGroups)
{
    struct Case
    {
        std::int32_t count;
        std::size_t groupsStored;
        bool groupsOffered;
    };

    const Case cases[] {
        { 0, 0, true },
        { 1, 1, true },
        { 2, 1, false },
        { -1, 1, false },
        { std::numeric_limits<std::int32_t>::min(), 0, false },
        { std::numeric_limits<std::int32_t>::max(), 2, false },
        { 0x00800000, 1, false },  // 580 * count overflows 32 bits
    };

    for (const auto& c : cases)
    {
        std::vector<ZGroupSettings> groups (c.groupsStored);
        auto part = settingsPartOf (ZInstrumentSettings {}, groups, 0);
        // Offset 592 within the settings part, which has no path, is the group-count word; this
        // overwrites it with the case's count.
        std::memcpy (static_cast<char*> (part.getData()) + 592, &c.count, 4);

        const auto parsed = parseSettings (part);
        // A count that does not match the stored groups still parses, but offers no groups.
        ASSERT_TRUE (parsed.has_value());
        EXPECT_EQ (parsed->groupCount, c.count);
        EXPECT_EQ (parsed->groups != nullptr, c.groupsOffered) << c.count;
    }
}

TEST (PluginStateBlock, RestoresOnlyTheSoundFieldsOfTheInstrumentBlock)
{
    const auto saved = markedInstrument (100000);
    std::uint8_t savedBytes[instrumentBytes];
    writeSettingsBlock (saved, savedBytes);

    const auto loaded = markedInstrument (500000);
    ZInstrumentSettings target;
    // `target` starts as a copy of `loaded`, so any byte the restore does not touch must match
    // `loaded`'s image.
    copySettingsBlock (target, loaded);
    restoreInstrumentFields (target, savedBytes);

    std::uint8_t loadedBytes[instrumentBytes], resultBytes[instrumentBytes];
    writeSettingsBlock (loaded, loadedBytes);
    writeSettingsBlock (target, resultBytes);

    struct Range
    {
        std::size_t begin, end;
        bool restored;
    };

    // Byte ranges of the 592-byte image: the restored ones are the ranges taken from the saved
    // image, and the others stay as loaded.
    const Range ranges[] { { 0, 32, false }, { 32, 76, true }, { 76, 80, false }, { 80, 88, true }, { 88, 92, false },
                           { 92, 100, true }, { 100, 108, false }, { 108, 192, true }, { 192, 592, false } };

    for (const auto& r : ranges)
        for (std::size_t i = r.begin; i < r.end; ++i)
            ASSERT_EQ (resultBytes[i], r.restored ? savedBytes[i] : loadedBytes[i]) << "byte " << i;
}

TEST (PluginStateBlock, NonFiniteSavedValuesKeepTheLoadedOnes)
{
    ZInstrumentSettings saved;
    saved.gainDb = std::numeric_limits<float>::quiet_NaN();
    saved.pan = std::numeric_limits<float>::infinity();
    saved.filterCutoff = -std::numeric_limits<float>::infinity();
    saved.reverbMix = std::numeric_limits<float>::quiet_NaN();
    saved.lfoRate = 7.0f;
    std::uint8_t savedBytes[instrumentBytes];
    writeSettingsBlock (saved, savedBytes);

    ZInstrumentSettings target;
    target.gainDb = -6.0f;
    target.pan = 0.25f;
    target.filterCutoff = 0.5f;
    target.reverbMix = 0.125f;
    // NaN and either infinity in the saved image leave the target's value in place. A finite saved
    // value such as `lfoRate` replaces it.
    restoreInstrumentFields (target, savedBytes);

    EXPECT_EQ (target.gainDb.load(), -6.0f);
    EXPECT_EQ (target.pan.load(), 0.25f);
    EXPECT_EQ (target.filterCutoff.load(), 0.5f);
    EXPECT_EQ (target.reverbMix.load(), 0.125f);
    EXPECT_EQ (target.lfoRate.load(), 7.0f);

    ZGroupSettings savedGroup = markedGroup (7);
    savedGroup.tune = std::numeric_limits<float>::quiet_NaN();
    std::uint8_t groupImage[groupBytes];
    writeSettingsBlock (savedGroup, groupImage);

    ZGroupSettings group;
    group.tune = 3.0f;
    // The group restore skips the non-finite `tune`. The equality check below then shows that
    // everything else `settingsBlocksEqual` compares came from the image.
    restoreGroupFields (group, groupImage);
    EXPECT_EQ (group.tune.load(), 3.0f);
    savedGroup.tune = 3.0f;
    EXPECT_TRUE (settingsBlocksEqual (group, savedGroup));
}
