#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/ZGroupSettings.h"
#include "engine/ZInstrumentSettings.h"

// The plug-in's saved state, little-endian, without magic or version:
//   the instrument path as UTF-8 with one zero byte (at most 4096 bytes in all),
//   the 592-byte instrument settings block, an int32 group count G, an int32 current-group index (-1 for none),
//   G group settings blocks of 580 bytes.
// Everything after the path's zero byte is the settings part.
namespace PluginStateBlock
{
    constexpr std::size_t maxPathBytes = 4096;
    constexpr std::size_t instrumentBytes = sizeof (ZInstrumentSettings);
    constexpr std::size_t groupBytes = sizeof (ZGroupSettings);
    constexpr std::size_t settingsHeaderBytes = instrumentBytes + 8;

    // Appends the path field: whole UTF-8 characters up to 4095 bytes, then the zero byte.
    void appendPath (juce::MemoryBlock& block, const juce::String& path);

    // Appends the settings part from the engine's blocks.
    void appendSettings (juce::MemoryBlock& block, const ZInstrumentSettings& instrument,
                         const std::vector<const ZGroupSettings*>& groups, std::int32_t currentGroupIndex);

    struct SplitState
    {
        juce::String path;              // empty when the saved path was empty
        juce::MemoryBlock settingsPart;  // may be empty or short
    };

    // Splits a saved block at the path's zero byte. No zero byte within the data or a path that is not valid
    // UTF-8 gives nothing.
    std::optional<SplitState> split (const void* data, std::size_t numBytes);

    // A settings part checked against its layout.
    struct ParsedSettings
    {
        const std::uint8_t* instrument = nullptr;  // 592 bytes
        std::int32_t groupCount = 0;
        std::int32_t currentGroupIndex = -1;
        const std::uint8_t* groups = nullptr;  // groupCount * 580 bytes, or null when the part does not hold them
    };

    // Nothing when the part is shorter than the instrument block and the two counts. The group blocks are
    // offered only when the group count is not negative and all of them lie within the part.
    std::optional<ParsedSettings> parseSettings (const juce::MemoryBlock& settingsPart);

    // Writes the saved instrument fields that a restore puts back over `target`: the sound, LFO, velocity, filter
    // and effect settings. The engine's streaming, sample width and polyphony, the reverb send, the accent colour,
    // the clip switch and reserved words are not restored. A non-finite saved value leaves the field as it was.
    void restoreInstrumentFields (ZInstrumentSettings& target, const std::uint8_t* saved);

    // Writes a whole saved group block over `target`; a non-finite saved value leaves its field as it was.
    void restoreGroupFields (ZGroupSettings& target, const std::uint8_t* saved);

    // Whether a byte offset of the instrument block is one that a restore puts back.
    bool isRestoredInstrumentOffset (std::size_t offset);
}
