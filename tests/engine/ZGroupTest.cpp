/*
 * Checks how a group finds, picks and stacks its zones by note and velocity. The fixture writes
 * one short sample, turns disk streaming off and fills the engine's first group with zones of
 * chosen key and velocity ranges. zonesAt is compared cell by cell with a brute-force scan of the
 * zone list (naiveCell), both after adding zones one at a time and after rebuildKeyMap. Later
 * tests drive pickZone in each selection mode and the nextStackedZone cursor, then test the
 * group's own limits and attack-rate updates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"
#include "engine/platform/Random.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"

namespace
{
struct Range
{
    // All four bounds are inclusive. Tests pass inverted ranges and values outside 0..127 on
    // purpose.
    int keyLow, keyHigh, velocityLow, velocityHigh;
};

// An engine with one empty group and a short sample that every zone opens.
class GroupFixture : public ::testing::Test
{
protected:
    GroupFixture()
    {
        // The sample is written before any zone exists, because every zone built by addZone is
        // given samplePath.
        WavWriter().samples (constantSamples (16, 1, 4096)).write (samplePath);
        // Set before any zone is constructed, so every zone in these tests is built with streaming
        // off.
        engine.settings.diskStreaming = 0;
        group = engine.getGroup (0);
    }

    ZZone* addZone (const Range& r)
    {
        // The fixture keeps only the raw pointer and never deletes the zone after handing it to
        // the group.
        auto* zone = new ZZone (engine, samplePath, nullptr, 0);
        zone->settings.keyLow = r.keyLow;
        zone->settings.keyHigh = r.keyHigh;
        zone->settings.velocityLow = r.velocityLow;
        zone->settings.velocityHigh = r.velocityHigh;
        // The ranges are set before addZone, so the incremental key-map build sees them; the
        // "built zone by zone" check depends on this order.
        EXPECT_TRUE (group->addZone (zone));
        return zone;
    }

    // Three zones over the whole keyboard: one cell of three.
    std::vector<ZZone*> addThreeFullZones()
    {
        return { addZone ({ 0, 127, 0, 127 }), addZone ({ 0, 127, 0, 127 }), addZone ({ 0, 127, 0, 127 }) };
    }

    // Returns -1 for a zone not in the list, so a pick from outside the expected cell fails the
    // ASSERT_NE checks.
    int indexOf (const std::vector<ZZone*>& zones, const ZZone* zone) const
    {
        const auto found = std::find (zones.begin(), zones.end(), zone);
        return found == zones.end() ? -1 : static_cast<int> (found - zones.begin());
    }

    // Declaration order matters: samplePath is initialised from dir, and engine and group come
    // after both.
    TempDir dir;
    const std::string samplePath = dir.file ("dc.wav");
    ZInstrument engine;
    ZGroup* group = nullptr;
};

// Reference lookup: a zone belongs to a cell when note and velocity fall inside its inclusive
// bounds, in list order. An inverted range such as 60..50 matches no note, and parts of a range
// outside 0..127 are never visited.
std::vector<ZZone*> naiveCell (const ZGroup& group, int note, int velocity)
{
    std::vector<ZZone*> cell;
    for (int i = 0; i < group.getNumZones(); ++i)
    {
        const auto& s = group.getZone (i)->settings;
        if (s.keyLow <= note && note <= s.keyHigh && s.velocityLow <= velocity && velocity <= s.velocityHigh)
            cell.push_back (group.getZone (i));
    }
    return cell;
}
} // namespace

TEST_F (GroupFixture, KeyMapListsEveryCoveringZoneInListOrder)
{
    // A fixed seed makes the 60 random ranges the same on every run.
    std::mt19937 random (42);
    // Bounds from -20 to 150 produce inverted ranges and ranges that hang off either end of the
    // 128-wide table.
    std::uniform_int_distribution<int> bound (-20, 150);
    std::vector<Range> ranges = {
        { 0, 0, 0, 0 },          // note 0 at velocity 0 only
        { 60, 50, 0, 127 },      // inverted: nowhere
        { -5, 3, 120, 200 },     // partly outside the table
        { 130, 140, 0, 127 },    // wholly outside
        { 0, 127, 0, 127 },
    };
    for (int i = 0; i < 60; ++i)
        ranges.push_back ({ bound (random), bound (random), bound (random), bound (random) });

    for (const auto& r : ranges)
        addZone (r);
    ASSERT_EQ (group->getNumZones(), static_cast<int> (ranges.size()));

    // Every one of the 128 × 128 cells must match naiveCell exactly, including the order of zones.
    const auto checkAllCells = [&] (const char* when) {
        for (int note = 0; note < 128; ++note)
            for (int velocity = 0; velocity < 128; ++velocity)
                ASSERT_EQ (group->zonesAt (note, velocity), naiveCell (*group, note, velocity))
                    << when << ": note " << note << " velocity " << velocity;
    };
    checkAllCells ("built zone by zone");
    // Rebuilding from scratch must give the same map as the incremental build.
    group->rebuildKeyMap();
    checkAllCells ("rebuilt");

    // Lookups outside the table return an empty cell instead of reading past it.
    EXPECT_TRUE (group->zonesAt (128, 0).empty());
    EXPECT_TRUE (group->zonesAt (0, -1).empty());
    EXPECT_FALSE (group->addZone (nullptr));
    EXPECT_EQ (group->getZone (-1), nullptr);
    EXPECT_EQ (group->getZone (group->getNumZones()), nullptr);
    EXPECT_EQ (group->getZone (0)->getGroup(), group);
}

TEST_F (GroupFixture, RoundRobinStepsThroughACellWithOneCounterForAllCells)
{
    const auto zones = addThreeFullZones();
    group->settings.zoneSelection = ZoneSelection::roundRobin;

    std::vector<int> picked;
    for (int i = 0; i < 4; ++i)
        picked.push_back (indexOf (zones, group->pickZone (60, 100)));
    // The first pick from a new group is index 1, not 0, so the counter advances before it
    // selects: 1, 2, 0, 1.
    EXPECT_EQ (picked, (std::vector<int> { 1, 2, 0, 1 }));

    // Alternating notes share the counter.
    picked.clear();
    for (int note : { 61, 62, 61 })
        picked.push_back (indexOf (zones, group->pickZone (static_cast<std::uint8_t> (note), 100)));
    // The counter carried on from 1, so different notes continue the same sequence rather than
    // each starting its own.
    EXPECT_EQ (picked, (std::vector<int> { 2, 0, 1 }));

    group->settings.zoneSelection = -1; // below 0 acts as Round Robin
    // The counter stood at 1 after the last pick, so -1 behaving as Round Robin gives 2 next.
    EXPECT_EQ (indexOf (zones, group->pickZone (60, 100)), 2);
}

TEST_F (GroupFixture, RandomRobinNeverRepeatsAndPlaysASingleZone)
{
    // Seeding the shared generator makes the draws repeatable.
    platform::sharedRandom().seed (99);
    const auto pair = std::vector<ZZone*> { addZone ({ 0, 63, 0, 127 }), addZone ({ 0, 63, 0, 127 }) };
    const auto single = addZone ({ 64, 127, 0, 127 });
    group->settings.zoneSelection = ZoneSelection::randomRobin;

    // Note 10 lies in the two-zone cell covering keys 0..63. Note 100 lies in the cell that holds
    // only `single`.
    int previous = indexOf (pair, group->pickZone (10, 100));
    for (int i = 0; i < 100; ++i)
    {
        const int now = indexOf (pair, group->pickZone (10, 100));
        ASSERT_NE (now, -1);
        // Random Robin must never pick the same zone twice in a row when the cell has more than
        // one zone.
        EXPECT_NE (now, previous) << "draw " << i;
        previous = now;
    }

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (group->pickZone (100, 100), single) << "draw " << i;
}

TEST_F (GroupFixture, TotalRandomDrawsEveryZoneAndMayRepeat)
{
    // 7 is not a named mode, and this test expects it to behave the same as totalRandom.
    for (int mode : { static_cast<int> (ZoneSelection::totalRandom), 7 })
    {
        platform::sharedRandom().seed (7);
        // Zones are added only on the first pass; the second mode reuses the same three.
        if (group->getNumZones() == 0)
            addThreeFullZones();
        std::vector<ZZone*> zones { group->getZone (0), group->getZone (1), group->getZone (2) };
        group->settings.zoneSelection = mode;

        std::set<int> seen;
        bool repeated = false;
        int previous = -1;
        for (int i = 0; i < 200; ++i)
        {
            const int now = indexOf (zones, group->pickZone (60, 100));
            ASSERT_NE (now, -1);
            seen.insert (now);
            // Total Random may repeat. Across 200 draws at least one back-to-back repeat is
            // expected, and all three zones must appear.
            repeated |= now == previous;
            previous = now;
        }
        EXPECT_EQ (seen.size(), 3u) << "mode " << mode;
        EXPECT_TRUE (repeated) << "mode " << mode;
    }
}

TEST_F (GroupFixture, StackYieldsTheCellInOrderAndResetsItsCursor)
{
    const auto zones = addThreeFullZones();
    // Velocity 0..10 keeps this zone out of the velocity-100 cell, so it must never appear in the
    // stack.
    addZone ({ 0, 127, 0, 10 }); // not in the velocity-100 cell

    for (int round = 0; round < 2; ++round)
    {
        std::vector<ZZone*> stack;
        // nextStackedZone returns the cell's zones in order, then nullptr. The second round
        // starting again at zones[0] shows that the nullptr resets the cursor.
        while (auto* zone = group->nextStackedZone (60, 100))
            stack.push_back (zone);
        EXPECT_EQ (stack, zones) << "round " << round;
    }

    // Interrupted half way, then asked outside the group's limits: the cursor goes back to 0.
    group->settings.keyHigh = 100;
    EXPECT_EQ (group->nextStackedZone (60, 100), zones[0]);
    // Note 101 is now above the group's keyHigh, so the call returns nullptr and also resets the
    // half-finished cursor.
    EXPECT_EQ (group->nextStackedZone (101, 100), nullptr);
    EXPECT_EQ (group->nextStackedZone (60, 100), zones[0]);
}

TEST_F (GroupFixture, NotesOutsideTheGroupLimitsFindNothing)
{
    addThreeFullZones();
    group->settings.zoneSelection = ZoneSelection::roundRobin;
    group->settings.keyLow = 36;
    group->settings.keyHigh = 96;
    group->settings.velocityLow = 10;
    group->settings.velocityHigh = 120;

    // The group limits are inclusive: 36..96 and 10..120 are found, and one step past any edge
    // finds nothing.
    struct Case { int note; int velocity; bool found; };
    const Case cases[] = {
        { 36, 10, true }, { 96, 120, true }, { 35, 64, false }, { 97, 64, false }, { 60, 9, false }, { 60, 121, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (group->pickZone (static_cast<std::uint8_t> (c.note), static_cast<std::uint8_t> (c.velocity)) != nullptr, c.found)
            << c.note << "/" << c.velocity;
        EXPECT_EQ (group->nextStackedZone (static_cast<std::uint8_t> (c.note), static_cast<std::uint8_t> (c.velocity)) != nullptr, c.found)
            << c.note << "/" << c.velocity;
        // Drains the rest of the stack so the cursor is back at the start before the next case.
        while (group->nextStackedZone (static_cast<std::uint8_t> (c.note), static_cast<std::uint8_t> (c.velocity)) != nullptr) {}
    }

    // Limits beyond the table (from a damaged file) still never reach past it.
    group->settings.keyHigh = 300;
    group->settings.velocityHigh = 300;
    // Note 200 is past the table even though keyHigh allows it, so nothing is found.
    EXPECT_EQ (group->pickZone (200, 100), nullptr);
    EXPECT_EQ (group->nextStackedZone (60, 250), nullptr);
}

TEST_F (GroupFixture, ZonesFollowSampleRateAndEnvelopeControllers)
{
    ZZone* zone = addZone ({ 0, 127, 0, 127 });
    zone->settings.attackMs = 10.0f;
    group->updateZones();
    // Expected rate for a 10 ms attack. At 44100 Hz that is 441 samples, so the rate is 1 -
    // exp(-1/441), about 0.00226.
    const auto attackRateAt = [] (float sampleRate) { return 1.0f - std::exp (-1.0f / (10.0f * sampleRate / 1000.0f)); };
    EXPECT_NEAR (zone->attackRate.load(), attackRateAt (44100.0f), 1e-7f);

    // No updateZones call follows: setSampleRate alone must update the zone's rate.
    engine.setSampleRate (48000.0f);
    EXPECT_NEAR (zone->attackRate.load(), attackRateAt (48000.0f), 1e-7f);

    // Controller 73 at 0: every group's attack multiplier 0, so the attack completes in one sample.
    engine.pushMidi (0xB0, 0, 73, 0, 0);
    float left[1], right[1];
    float* channels[] = { left, right };
    engine.renderBlock (channels, 2, 1);
    EXPECT_EQ (group->settings.attack.load(), 0.0f);
    EXPECT_EQ (zone->attackRate.load(), 1.0f);
}
