#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ZGroupSettings.h"

class ZInstrument;
class ZZone;

// A set of zones sharing one settings block, with a key map that lists, for every note and velocity, the zones
// whose ranges hold them. Only ZInstrument::addGroup creates groups; the engine owns them, and a group owns its
// zones.
//
// Threads: zones are added while an instrument loads (processing suspended); pickZone and nextStackedZone run on
// the audio thread; updateZones may run on any thread (the zones' derived values are shared fields).
class ZGroup
{
public:
    static constexpr int keyMapCells = 128 * 128;

    explicit ZGroup (ZInstrument& owner);
    ~ZGroup();

    ZGroup (const ZGroup&) = delete;
    ZGroup& operator= (const ZGroup&) = delete;

    ZGroupSettings settings;
    std::string name;

    // Takes ownership of zone, appends it, makes this group its owner, computes its derived values and enters it in
    // the key map. False (and nothing taken) for null.
    bool addZone (ZZone* zone);
    ZZone* getZone (int index) const noexcept;
    int getNumZones() const noexcept { return static_cast<int> (zones.size()); }

    // The zone to play for zoneSelection 1 (Round Robin), 2 (Random Robin) and 3 (Total Random); above 3 acts as
    // 3, below 0 as 1. Null outside the group's own key and velocity limits or for an empty cell. One counter
    // serves every cell. Random Robin never repeats the zone picked last; in a cell of one zone it plays that zone.
    ZZone* pickZone (std::uint8_t note, std::uint8_t velocity);

    // Called until it returns null, yields every zone of the cell once in cell order (Stack), leaving the cursor
    // at 0.
    ZZone* nextStackedZone (std::uint8_t note, std::uint8_t velocity);

    // Recomputes every zone's derived values from its settings, this group's settings and the sample rate.
    void updateZones();

    // Refills the whole key map from the zone list.
    void rebuildKeyMap();

    // The zones of one cell in zone-list order (empty outside 0 ... 127).
    const std::vector<ZZone*>& zonesAt (int note, int velocity) const noexcept;

    ZInstrument& getInstrument() const noexcept { return instrument; }

private:
    ZInstrument& instrument;
    std::vector<std::unique_ptr<ZZone>> zones;
    std::int32_t lastPicked = 0;
    std::int32_t stackCursor = 0;
    std::unique_ptr<std::array<std::vector<ZZone*>, keyMapCells>> keyMap;

    bool withinLimits (std::uint8_t note, std::uint8_t velocity) const noexcept;
    void enterInKeyMap (ZZone* zone);
};
