/*
 * Fluent builder for .zqx instrument files. Setters record header fields, groups and zones, and
 * group-scoped calls apply to the most recently added group or zone. bytes() serialises everything
 * in one pass: header() yields the fixed fields, instrument block, image and string table, then
 * each group follows with its zones. Damage options replace count fields, drop string terminators
 * or cut the result short, and groupsOffset measures where the groups begin.
 */
#include "tests/support/ZqxWriter.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "tests/support/ByteWriter.h"

ZqxWriter::ZqxWriter() = default;

ZqxWriter& ZqxWriter::name (std::string text) { instrumentName = std::move (text); return *this; }
ZqxWriter& ZqxWriter::vendor (std::string text) { instrumentVendor = std::move (text); return *this; }
ZqxWriter& ZqxWriter::embedded (bool e) { samplesEmbedded = e; return *this; }
// The edit runs at once on the stored settings, so an empty function throws std::bad_function_call
// here.
ZqxWriter& ZqxWriter::instrumentSettings (const std::function<void (ZInstrumentSettings&)>& edit) { edit (settings); return *this; }
ZqxWriter& ZqxWriter::reservedText (std::string text) { reserved = std::move (text); return *this; }
ZqxWriter& ZqxWriter::image (std::vector<std::uint8_t> bytes) { imageBytes = std::move (bytes); return *this; }
ZqxWriter& ZqxWriter::layoutXml (std::string text) { layout = std::move (text); return *this; }
ZqxWriter& ZqxWriter::extraStrings (std::vector<std::string> s) { strings = std::move (s); return *this; }

ZqxWriter& ZqxWriter::group (std::string groupName)
{
    // Each group call starts a new group. groupSettings, zone, zoneSettings, embeddedSample and
    // zoneCountField then act on this last one.
    groups.emplace_back();
    groups.back().name = std::move (groupName);
    return *this;
}

ZqxWriter& ZqxWriter::groupSettings (const std::function<void (ZGroupSettings&)>& edit)
{
    // Out-of-order calls throw std::logic_error instead of creating a group implicitly.
    if (groups.empty())
        throw std::logic_error ("groupSettings before group");
    edit (groups.back().settings);
    return *this;
}

ZqxWriter& ZqxWriter::zone (std::string samplePath, const ZoneEdit& edit)
{
    if (groups.empty())
        throw std::logic_error ("zone before group");
    groups.back().zones.emplace_back();
    groups.back().zones.back().samplePath = std::move (samplePath);
    // An empty edit is allowed here and leaves the zone block at its defaults.
    if (edit)
        edit (groups.back().zones.back().settings);
    return *this;
}

ZqxWriter& ZqxWriter::zoneSettings (const ZoneEdit& edit)
{
    if (groups.empty() || groups.back().zones.empty())
        throw std::logic_error ("zoneSettings before zone");
    edit (groups.back().zones.back().settings);
    return *this;
}

ZqxWriter& ZqxWriter::embeddedSample (EmbeddedRecord record)
{
    if (groups.empty() || groups.back().zones.empty())
        throw std::logic_error ("embeddedSample before zone");
    // A second call replaces the zone's record.
    groups.back().zones.back().record = std::move (record);
    return *this;
}

ZqxWriter& ZqxWriter::magic (std::string fourBytes) { magicBytes = std::move (fourBytes); return *this; }
ZqxWriter& ZqxWriter::version (std::int32_t v) { versionValue = v; return *this; }
ZqxWriter& ZqxWriter::unterminated (Text field) { unterminatedFields.push_back (field); return *this; }
ZqxWriter& ZqxWriter::imageSizeField (std::int32_t v) { imageSizeOverride = v; return *this; }
ZqxWriter& ZqxWriter::stringCountField (std::int32_t v) { stringCountOverride = v; return *this; }
ZqxWriter& ZqxWriter::groupCountField (std::int32_t v) { groupCountOverride = v; return *this; }
ZqxWriter& ZqxWriter::recordAlways (bool always) { alwaysRecord = always; return *this; }
ZqxWriter& ZqxWriter::truncateTo (std::size_t b) { truncation = b; return *this; }

ZqxWriter& ZqxWriter::zoneCountField (std::int32_t v)
{
    if (groups.empty())
        throw std::logic_error ("zoneCountField before group");
    groups.back().zoneCountOverride = v;
    return *this;
}

std::string ZqxWriter::terminated (const std::string& s, Text field) const
{
    // Every string of a listed field loses its trailing zero; for example, Text::groupName affects
    // all group names. Listing a field twice changes nothing.
    const bool cut = std::find (unterminatedFields.begin(), unterminatedFields.end(), field) != unterminatedFields.end();
    return cut ? s : s + '\0';
}

std::vector<std::uint8_t> ZqxWriter::header() const
{
    ByteWriter w;
    // Header order: magic text without a terminator, 32-bit version, one embed byte, name, vendor,
    // instrument block, reserved text, image size and bytes, layout XML, then the string count and
    // strings.
    w.text (magicBytes).i32 (versionValue).u8 (samplesEmbedded ? 1 : 0);
    w.text (terminated (instrumentName, Text::name)).text (terminated (instrumentVendor, Text::vendor));
    w.raw (blockBytes (settings));
    w.text (terminated (reserved, Text::reservedText));
    w.i32 (imageSizeOverride.value_or (static_cast<std::int32_t> (imageBytes.size()))).raw (imageBytes);
    w.text (terminated (layout, Text::layoutXml));
    w.i32 (stringCountOverride.value_or (static_cast<std::int32_t> (strings.size())));
    // Extra strings always get their zero byte; unterminated does not cover them.
    for (const auto& s : strings)
        w.text (s).u8 (0);
    return w.bytes;
}

std::size_t ZqxWriter::groupsOffset() const
{
    // Rebuilds the whole header to measure it, so the offset reflects every damage option applied
    // to header fields.
    return header().size();
}

std::vector<std::uint8_t> ZqxWriter::bytes() const
{
    ByteWriter w;
    w.raw (header());
    // The group count is the first field after the header, at groupsOffset().
    w.i32 (groupCountOverride.value_or (static_cast<std::int32_t> (groups.size())));

    // Tracks paths that have already had a record written. It is shared by all groups, so a path
    // reused in a later group gets no second record.
    std::set<std::string> pathsWithRecord;
    for (const auto& g : groups)
    {
        w.text (terminated (g.name, Text::groupName)).raw (blockBytes (g.settings));
        w.i32 (g.zoneCountOverride.value_or (static_cast<std::int32_t> (g.zones.size())));
        for (const auto& z : g.zones)
        {
            w.text (terminated (z.samplePath, Text::samplePath));
            // Empty paths always count as first use and never enter the set. For "a.wav" used
            // twice, only the first zone writes its record unless recordAlways is set.
            const bool firstUse = z.samplePath.empty() || pathsWithRecord.insert (z.samplePath).second;
            // A record is written only when samples are embedded and the zone has one; it sits
            // between the path and the zone block.
            if (samplesEmbedded && z.record && (firstUse || alwaysRecord))
                w.raw (z.record->bytes());
            w.raw (blockBytes (z.settings));
        }
    }

    // As in WavWriter, truncation only shortens, and it applies after everything is laid out.
    if (truncation && *truncation < w.bytes.size())
        w.bytes.resize (*truncation);
    return w.bytes;
}

void ZqxWriter::write (const std::string& path) const
{
    writeFileBytes (path, bytes());
}

ZqxWriter::ZoneEdit wholeSample (std::uint64_t frames)
{
    // Frame positions are inclusive: 3 frames give end and loop end 2, and 0 frames give 0 for
    // both instead of wrapping below zero.
    return [frames] (ZZoneSettings& z) {
        z.rootKey = 60;
        z.keyLow = 0;
        z.keyHigh = 127;
        z.velocityLow = 0;
        z.velocityHigh = 127;
        z.playMode = 0;
        z.startFrame = std::uint64_t { 0 };
        z.endFrame = frames > 0 ? frames - 1 : 0;
        z.loopStart = std::uint64_t { 0 };
        z.loopEnd = frames > 0 ? frames - 1 : 0;
        z.releaseMs = 100.0f;
    };
}
