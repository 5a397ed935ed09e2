/*
 * Keeps a group's zones and the key map that finds them by note and velocity, each cell at index
 * note * 128 + velocity. addZone appends a zone and enters it in the cells its ranges cover, and
 * rebuildKeyMap refills every cell from the zone list. pickZone and nextStackedZone first check
 * the group's own limits and then choose from one cell; lastPicked and stackCursor are shared by
 * all cells.
 */
#include "engine/ZGroup.h"

#include <algorithm>

#include "engine/ZZone.h"
#include "engine/platform/Random.h"

namespace
{
// Returned by reference for lookups outside the map, so the caller always gets a live, empty list.
const std::vector<ZZone*> noZones;
}

ZGroup::ZGroup (ZInstrument& owner)
    : instrument (owner), keyMap (std::make_unique<std::array<std::vector<ZZone*>, keyMapCells>>())
{
}

ZGroup::~ZGroup()
{
    // Zones are destroyed before the key map that lists them by raw pointer.
    for (auto& zone : zones)
        zone.reset();
    zones.clear();
    keyMap.reset();
}

bool ZGroup::addZone (ZZone* zone)
{
    if (zone == nullptr)
        return false;

    zones.emplace_back (zone);
    zone->setGroup (this);
    zone->updateEnvelope();
    // The new zone is last in list order, so appending it to its cells keeps every cell in list order: the same
    // map a full rebuild gives, for the cost of the cells it covers.
    enterInKeyMap (zone);
    return true;
}

ZZone* ZGroup::getZone (int index) const noexcept
{
    if (index < 0 || index >= getNumZones())
        return nullptr;
    return zones[static_cast<std::size_t> (index)].get();
}

void ZGroup::enterInKeyMap (ZZone* zone)
{
    const auto& s = zone->settings;
    // Clamping keeps indices inside the map: with keys 60 to 61 and velocities 0 to 127 the zone
    // enters 256 cells, starting at 60 * 128 + 0 = 7680; a range with low above high enters none.
    const int keyLow = std::max<int> (s.keyLow, 0), keyHigh = std::min<int> (s.keyHigh, 127);
    const int velocityLow = std::max<int> (s.velocityLow, 0), velocityHigh = std::min<int> (s.velocityHigh, 127);

    for (int note = keyLow; note <= keyHigh; ++note)
        for (int velocity = velocityLow; velocity <= velocityHigh; ++velocity)
            (*keyMap)[static_cast<std::size_t> (note * 128 + velocity)].push_back (zone);
}

void ZGroup::rebuildKeyMap()
{
    for (auto& cell : *keyMap)
        cell.clear();
    for (auto& zone : zones)
        enterInKeyMap (zone.get());
}

const std::vector<ZZone*>& ZGroup::zonesAt (int note, int velocity) const noexcept
{
    if (note < 0 || note > 127 || velocity < 0 || velocity > 127)
        return noZones;
    return (*keyMap)[static_cast<std::size_t> (note * 128 + velocity)];
}

bool ZGroup::withinLimits (std::uint8_t note, std::uint8_t velocity) const noexcept
{
    // These are the group's own unclamped settings, separate from the zones' ranges the cells
    // hold.
    return note >= settings.keyLow && note <= settings.keyHigh && velocity >= settings.velocityLow
           && velocity <= settings.velocityHigh;
}

ZZone* ZGroup::pickZone (std::uint8_t note, std::uint8_t velocity)
{
    if (! withinLimits (note, velocity))
        return nullptr;

    const auto& cell = zonesAt (note, velocity);
    const auto n = static_cast<std::int32_t> (cell.size());
    if (n == 0)
        return nullptr;

    const auto mode = settings.zoneSelection.load();
    // A mode below 2 steps on from the last pick: lastPicked 2 in a cell of 3 gives 0. Because the
    // counter may come from a larger cell, lastPicked 5 in a cell of 3 gives 6 % 3 = 0.
    std::int32_t i = mode < 2 ? (lastPicked + 1) % n
                              : static_cast<std::int32_t> (platform::sharedRandom().next() % static_cast<std::uint32_t> (n));

    // The loop only runs when the drawn index equals the last pick, and then takes the next zone,
    // wrapping at n.
    if (mode == 2 && n > 1)
        while (i == lastPicked)
            i = (i + 1) % n;

    lastPicked = i;
    return cell[static_cast<std::size_t> (i)];
}

ZZone* ZGroup::nextStackedZone (std::uint8_t note, std::uint8_t velocity)
{
    if (! withinLimits (note, velocity))
    {
        // Leaves the cursor at 0, so the next stack walk starts at the cell's first zone.
        stackCursor = 0;
        return nullptr;
    }

    const auto& cell = zonesAt (note, velocity);
    if (stackCursor < static_cast<std::int32_t> (cell.size()))
        return cell[static_cast<std::size_t> (stackCursor++)];

    stackCursor = 0;
    return nullptr;
}

void ZGroup::updateZones()
{
    for (auto& zone : zones)
        zone->updateEnvelope();
}
