/*
 * Pulls the instrument and group settings blocks out of an instrument file and passes over
 * everything else in file order: magic, version, embedded flag, name, vendor, instrument block,
 * header rest, then each group's name, block and zones. Each zone skip follows the embedded-record
 * rule, so the reader stays aligned with the next field. Any failed read or out-of-range count
 * makes the whole result none. After reading, the first group is activated when none is.
 */
#include "engine/InstrumentFileSettings.h"

#include <cstring>
#include <set>

#include "engine/InstrumentFileReader.h"
#include "engine/ZEmbeddedSampleHeader.h"
#include "engine/ZZoneSettings.h"
#include "engine/platform/FileStream.h"

namespace
{
// A group takes at least its name's zero byte, its settings block and its four-byte zone count.
// Dividing the bytes left by this caps the group count before the vector is sized.
constexpr std::int64_t minimumGroupBytes = 1 + static_cast<std::int64_t> (sizeof (ZGroupSettings)) + 4;
constexpr std::int64_t zoneBlockBytes = static_cast<std::int64_t> (sizeof (ZZoneSettings));
constexpr std::int64_t minimumZoneBytes = 1 + zoneBlockBytes;

bool skipHeaderAfterSettings (InstrumentFileReader& reader)
{
    std::int32_t imageSize = 0;
    // The reserved text comes first. Then the image size must fit in the bytes left before the
    // image is skipped.
    if (! reader.skipString (InstrumentFileReader::textBytes) || ! reader.readCount (imageSize, 1) || ! reader.skip (imageSize))
        return false;

    std::int32_t stringCount = 0;
    // The layout may run up to the large layout limit. Each of the following strings takes at
    // least one byte, so their count is capped by the bytes left.
    if (! reader.skipString (InstrumentFileReader::layoutBytes) || ! reader.readCount (stringCount, 1))
        return false;
    for (int i = 0; i < stringCount; ++i)
        if (! reader.skipString (InstrumentFileReader::textBytes))
            return false;
    return true;
}

// A zone's sample path, its embedded record when this is the first zone to name the path (or the path is empty),
// and its settings block.
bool skipZone (InstrumentFileReader& reader, bool samplesEmbedded, std::set<std::string>& recordedPaths)
{
    const auto samplePath = reader.readString (InstrumentFileReader::textBytes);
    if (! samplePath)
        return false;

    if (samplesEmbedded)
    {
        // insert reports a path only the first time it is seen. With zones naming "a", "a" and "",
        // records follow the first and third zones only.
        if (samplePath->empty() || recordedPaths.insert (*samplePath).second)
        {
            std::uint8_t bytes[ZEmbeddedSampleHeader::size];
            if (! reader.readBytes (bytes, sizeof (bytes)))
                return false;
            const auto header = ZEmbeddedSampleHeader::fromBytes (bytes);
            // A negative field, or a record larger than the rest of the file, counts as damage.
            if (header.bytesPerSample < 0 || header.channels < 0
                || header.dataBytes() > static_cast<std::uint64_t> (reader.bytesLeft()))
                return false;
            if (! reader.skip (static_cast<std::int64_t> (header.dataBytes())))
                return false;
        }
    }

    // Zone blocks are passed over; only group blocks are kept.
    return reader.skip (zoneBlockBytes);
}
} // namespace

std::optional<InstrumentFileSettings> InstrumentFileSettings::read (const std::string& path)
{
    auto stream = openFileForReading (path);
    if (stream == nullptr)
        return std::nullopt;

    InstrumentFileReader reader (*stream);
    char magic[4];
    std::int32_t version = 0;
    std::uint8_t embedded = 0;
    if (! reader.readBytes (magic, 4) || std::memcmp (magic, "ZQX ", 4) != 0)
        return std::nullopt;
    // Versions below 200 are refused. The embedded byte decides whether zones carry records.
    if (! reader.readInt32 (version) || version < 200 || ! reader.readByte (embedded))
        return std::nullopt;
    if (! reader.skipString (InstrumentFileReader::textBytes) || ! reader.skipString (InstrumentFileReader::textBytes))
        return std::nullopt;

    InstrumentFileSettings settings;
    if (! reader.readBlock (settings.instrument) || ! skipHeaderAfterSettings (reader))
        return std::nullopt;

    std::int32_t groupCount = 0;
    if (! reader.readCount (groupCount, minimumGroupBytes))
        return std::nullopt;

    std::set<std::string> recordedPaths;
    // Resizing is bounded because readCount already limited groupCount to what the file can hold.
    settings.groups.resize (static_cast<std::size_t> (groupCount));
    bool anyActive = false;
    for (auto& group : settings.groups)
    {
        std::int32_t zoneCount = 0;
        if (! reader.skipString (InstrumentFileReader::textBytes) || ! reader.readBlock (group)
            || ! reader.readCount (zoneCount, minimumZoneBytes))
            return std::nullopt;

        for (int z = 0; z < zoneCount; ++z)
            if (! skipZone (reader, embedded != 0, recordedPaths))
                return std::nullopt;

        anyActive = anyActive || group.active == 1;
    }

    // With no groups the vector stays empty and nothing is activated.
    if (! anyActive && ! settings.groups.empty())
        settings.groups.front().active = 1;
    return settings;
}
