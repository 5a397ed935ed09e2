#pragma once

#include <cstdint>

#include "engine/SampleMemory.h"

// The frames a zone plays from, interleaved with one sample per channel, in the zone's width (the other array is
// empty). In memory mode the whole sound, shared by every zone of the load that reads the same sound; in streaming
// mode a zone's own preload.
struct SampleFrames
{
    SampleMemory<float> floats;
    SampleMemory<std::int16_t> int16s;
    std::uint64_t count = 0; // frames held
};
