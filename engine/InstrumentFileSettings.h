#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/ZGroupSettings.h"
#include "engine/ZInstrumentSettings.h"

// The settings blocks that loading an instrument file gives the engine, read without loading the samples: the
// instrument block as stored, and every group's block with the first group active when the file activates none.
struct InstrumentFileSettings
{
    ZInstrumentSettings instrument;
    std::vector<ZGroupSettings> groups;

    // None when the file cannot be opened or is damaged anywhere in its structure, as loadFromFile refuses it.
    static std::optional<InstrumentFileSettings> read (const std::string& path);
};
