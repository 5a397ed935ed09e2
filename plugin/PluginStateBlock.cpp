/*
 * Writes and reads the saved-state layout: a zero-terminated path followed by raw settings images
 * and two little-endian int32 fields. Saving runs appendPath, then appendSettings. Loading runs
 * split, then parseSettings, then restoreInstrumentFields and restoreGroupFields on the pointers
 * that parseSettings hands out. Only selected byte ranges of the instrument image are put back,
 * while a group image is taken whole.
 */
#include "plugin/PluginStateBlock.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace PluginStateBlock
{
    namespace
    {
        void appendInt32 (juce::MemoryBlock& block, std::int32_t value)
        {
            std::uint8_t bytes[4];
            for (int i = 0; i < 4; ++i)
                bytes[i] = static_cast<std::uint8_t> ((static_cast<std::uint32_t> (value) >> (8 * i)) & 0xFFu);
            block.append (bytes, sizeof (bytes));
        }

        std::int32_t readInt32 (const std::uint8_t* bytes)
        {
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value |= static_cast<std::uint32_t> (bytes[i]) << (8 * i);
            return static_cast<std::int32_t> (value);
        }

        // Copies one saved field over the live one; a float that is not finite is not taken.
        template <typename Field>
        void takeSavedField (Field& target, const Field& saved)
        {
            const auto value = saved.load();
            // Only floating-point fields are checked, so a saved NaN or infinity leaves the live
            // value in place.
            if constexpr (std::is_floating_point_v<decltype (value)>)
                if (! std::isfinite (value))
                    return;
            target = value;
        }
    }

    void appendPath (juce::MemoryBlock& block, const juce::String& path)
    {
        char text[maxPathBytes] {};
        // The buffer starts zeroed and the write stops at whole characters within 4096 bytes
        // including the terminator. As a result strlen always finds an end, and no character is
        // cut in half.
        juce::CharPointer_UTF8 (text).writeWithDestByteLimit (path.getCharPointer(), maxPathBytes);
        block.append (text, std::strlen (text) + 1);
    }

    void appendSettings (juce::MemoryBlock& block, const ZInstrumentSettings& instrument,
                         const std::vector<const ZGroupSettings*>& groups, std::int32_t currentGroupIndex)
    {
        std::uint8_t instrumentImage[instrumentBytes];
        writeSettingsBlock (instrument, instrumentImage);
        block.append (instrumentImage, sizeof (instrumentImage));

        // The two int32 fields sit right after the instrument image, which is where parseSettings
        // reads them.
        appendInt32 (block, static_cast<std::int32_t> (groups.size()));
        appendInt32 (block, currentGroupIndex);

        for (const auto* group : groups)
        {
            // Each group pointer is dereferenced, so every entry must point at a live block.
            std::uint8_t groupImage[groupBytes];
            writeSettingsBlock (*group, groupImage);
            block.append (groupImage, sizeof (groupImage));
        }
    }

    std::optional<SplitState> split (const void* data, std::size_t numBytes)
    {
        if (data == nullptr || numBytes == 0)
            return std::nullopt;

        const auto* bytes = static_cast<const char*> (data);
        // The first zero byte ends the path; any later zeros belong to the settings images.
        const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, numBytes));
        if (zero == nullptr)
            return std::nullopt;

        const auto pathBytes = static_cast<std::size_t> (zero - bytes);
        if (! juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (pathBytes)))
            return std::nullopt;

        SplitState state;
        state.path = juce::String::fromUTF8 (bytes, static_cast<int> (pathBytes));
        // Example: 'a.zqx', a zero, then 600 bytes splits into path 'a.zqx' and a 600-byte part. A
        // zero as the last byte leaves the part empty.
        state.settingsPart.append (zero + 1, numBytes - pathBytes - 1);
        return state;
    }

    std::optional<ParsedSettings> parseSettings (const juce::MemoryBlock& settingsPart)
    {
        const auto size = settingsPart.getSize();
        // A part shorter than the instrument image plus the two int32 fields is rejected. Anything
        // longer yields at least the instrument pointer and both counts.
        if (size < settingsHeaderBytes)
            return std::nullopt;

        const auto* bytes = static_cast<const std::uint8_t*> (settingsPart.getData());
        ParsedSettings parsed;
        parsed.instrument = bytes;
        parsed.groupCount = readInt32 (bytes + instrumentBytes);
        parsed.currentGroupIndex = readInt32 (bytes + instrumentBytes + 4);

        // The arithmetic is 64-bit, so a count of 2147483647 times groupBytes cannot wrap and
        // simply exceeds size. A count of 2 needs settingsHeaderBytes plus 2 * groupBytes. When
        // the part is shorter, groups stays null while the counts are still returned.
        const auto needed = static_cast<std::uint64_t> (settingsHeaderBytes)
                            + static_cast<std::uint64_t> (groupBytes) * static_cast<std::uint64_t> (parsed.groupCount);
        if (parsed.groupCount >= 0 && needed <= size)
            parsed.groups = bytes + settingsHeaderBytes;

        return parsed;
    }

    bool isRestoredInstrumentOffset (std::size_t offset)
    {
        // Offsets kept from the live block are 0–31, 76–79, 88–91, 100–107, and everything from
        // 192 to the block's end.
        return (offset >= 32 && offset < 76) || (offset >= 80 && offset < 88) || (offset >= 92 && offset < 100)
               || (offset >= 108 && offset < 192);
    }

    void restoreInstrumentFields (ZInstrumentSettings& target, const std::uint8_t* saved)
    {
        ZInstrumentSettings savedBlock;
        // The saved image is read into a whole temporary block so each field can be copied through
        // its own type.
        readSettingsBlock (savedBlock, saved, instrumentBytes);

        std::vector<std::size_t> offsets;
        // forEachOffset and forEachField must visit the same fields in the same order, because the
        // running index pairs each field with the offset collected for it. A field is judged by
        // its starting offset.
        ZInstrumentSettings::forEachOffset (savedBlock, [&] (auto&, std::size_t offset) { offsets.push_back (offset); });

        std::size_t index = 0;
        ZInstrumentSettings::forEachField (target, savedBlock, [&] (auto& live, const auto& stored) {
            if (isRestoredInstrumentOffset (offsets[index++]))
                takeSavedField (live, stored);
        });
    }

    void restoreGroupFields (ZGroupSettings& target, const std::uint8_t* saved)
    {
        ZGroupSettings savedBlock;
        readSettingsBlock (savedBlock, saved, groupBytes);
        // Every group field is taken, subject only to the finite check in takeSavedField.
        ZGroupSettings::forEachField (target, savedBlock, [] (auto& live, const auto& stored) { takeSavedField (live, stored); });
    }
}
