#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ZGroupSettings.h"
#include "engine/ZInstrumentSettings.h"
#include "engine/ZZoneSettings.h"
#include "tests/support/EmbeddedRecord.h"

// Builds ".zqx" instrument files for tests, written from the file format alone. Every block starts from its
// documented defaults (a new engine's instrument block, a new group's block, an all-zero zone block); a sample
// record is written after a zone's path when samples are embedded and the path is new or empty.
//
//     ZqxWriter().embedded (true)
//         .group ("Pads").groupSettings ([] (ZGroupSettings& g) { g.active = 1; })
//         .zone ("a.wav", wholeSample (3)).embeddedSample (EmbeddedRecord::int16 (1, { 1, 2, 3 }))
//         .write (path);
class ZqxWriter
{
public:
    using ZoneEdit = std::function<void (ZZoneSettings&)>;

    ZqxWriter();

    ZqxWriter& name (std::string text);
    ZqxWriter& vendor (std::string text);
    ZqxWriter& embedded (bool samplesEmbedded);
    ZqxWriter& instrumentSettings (const std::function<void (ZInstrumentSettings&)>& edit);
    ZqxWriter& reservedText (std::string text);
    ZqxWriter& image (std::vector<std::uint8_t> bytes);
    ZqxWriter& layoutXml (std::string text);
    ZqxWriter& extraStrings (std::vector<std::string> strings);

    ZqxWriter& group (std::string groupName);
    ZqxWriter& groupSettings (const std::function<void (ZGroupSettings&)>& edit);
    ZqxWriter& zone (std::string samplePath, const ZoneEdit& edit = {});
    ZqxWriter& zoneSettings (const ZoneEdit& edit);
    ZqxWriter& embeddedSample (EmbeddedRecord record);

    // Damage.
    enum class Text { name, vendor, reservedText, layoutXml, groupName, samplePath };
    ZqxWriter& magic (std::string fourBytes);
    ZqxWriter& version (std::int32_t value);
    ZqxWriter& unterminated (Text field);             // that string (every occurrence) is written without its zero byte
    ZqxWriter& imageSizeField (std::int32_t value);    // written instead of the image's size
    ZqxWriter& stringCountField (std::int32_t value);
    ZqxWriter& groupCountField (std::int32_t value);
    ZqxWriter& zoneCountField (std::int32_t value);    // for the last group
    ZqxWriter& recordAlways (bool always);             // write a zone's record even when its path occurred before
    ZqxWriter& truncateTo (std::size_t bytes);

    std::vector<std::uint8_t> bytes() const;
    void write (const std::string& path) const;

    // Offset of the first byte of the groups section (the group count), for tests that cut there.
    std::size_t groupsOffset() const;

private:
    struct Zone
    {
        std::string samplePath;
        ZZoneSettings settings;
        std::optional<EmbeddedRecord> record;
    };

    struct Group
    {
        std::string name;
        ZGroupSettings settings;
        std::vector<Zone> zones;
        std::optional<std::int32_t> zoneCountOverride;
    };

    std::vector<std::uint8_t> header() const;
    std::string terminated (const std::string& s, Text field) const;

    std::string instrumentName = "Test", instrumentVendor = "Vendor", reserved, layout;
    bool samplesEmbedded = false;
    ZInstrumentSettings settings;
    std::vector<std::uint8_t> imageBytes;
    std::vector<std::string> strings;
    std::vector<Group> groups;

    std::string magicBytes = "ZQX ";
    std::int32_t versionValue = 200;
    std::vector<Text> unterminatedFields;
    std::optional<std::int32_t> imageSizeOverride, stringCountOverride, groupCountOverride;
    bool alwaysRecord = false;
    std::optional<std::size_t> truncation;
};

// Zone settings that play the whole sample of `frames` frames on every key and velocity, as a sample opens: root
// key 60, release 100 ms, loop points at 0 and the last frame, no loop.
ZqxWriter::ZoneEdit wholeSample (std::uint64_t frames);

// The same as raw block bytes, for tests that compare.
template <typename Block>
std::vector<std::uint8_t> blockBytes (const Block& block)
{
    std::vector<std::uint8_t> bytes (sizeof (Block));
    writeSettingsBlock (block, bytes.data());
    return bytes;
}
