#pragma once

#include <cstdint>
#include <string>

#include <juce_core/juce_core.h>

// What a surface without an engine is built from: the layout text, the background image's bytes (none: the built-in
// background) and the accent colour (ARGB) that stands for the instrument's.
struct PlayerLayoutSource
{
    std::string layoutXml;
    juce::MemoryBlock imageData;
    std::uint32_t accentColour = 0;
    bool outOfMemory = false; // the copy of the layout could not be had: the surface says so instead of building
};
