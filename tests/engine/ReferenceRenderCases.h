#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/ZInstrumentSettings.h"
#include "engine/ZZoneSettings.h"

// Renders of one instrument kept as reference frames: a stereo sound with tonal and noisy content on a 48 kHz
// engine (so every note reads between frames), played by a short phrase of notes and controllers. Each case changes
// the instrument or its zone, adds events, and lists the windows of frames it keeps.
struct ReferenceRenderCase
{
    struct Event
    {
        int frame, type, data1, data2;
    };

    std::string name;
    std::function<void (ZInstrumentSettings&)> instrument;
    std::function<void (ZZoneSettings&)> zone;
    std::vector<Event> extraEvents;
};

namespace ReferenceRender
{
constexpr int renderFrames = 14400;
constexpr int blockFrames = 480;
constexpr int windowFrames = 40;
constexpr int windowStarts[] = { 16, 1210, 2620, 5230, 8190, 12960 };
constexpr int keptFrames = windowFrames * static_cast<int> (std::size (windowStarts));
} // namespace ReferenceRender

const std::vector<ReferenceRenderCase>& referenceRenderCases();

// The kept frames of a case, window after window, as left and right values per frame.
std::vector<float> renderReferenceCase (const ReferenceRenderCase& c);
