#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/ZGroupSettings.h"
#include "engine/ZInstrumentSettings.h"
#include "engine/ZZoneSettings.h"

// Settings that the loader and the state restore take as they stand, although no player would write them: stored
// integers at the ends of their range, gains, pans and tunings of 1e9 or the largest float, values that are not
// numbers. Each entry edits one or more of the three blocks; an edit left empty changes nothing.
struct HostileSetting
{
    std::string name;
    std::function<void (ZInstrumentSettings&)> instrument;
    std::function<void (ZGroupSettings&)> group;
    std::function<void (ZZoneSettings&)> zone;
};

std::vector<HostileSetting> hostileSettings();
