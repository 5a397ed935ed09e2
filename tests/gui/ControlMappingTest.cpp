/*
 * Tests the mapping layer between control ids and engine state without any widgets. ControlId
 * turns ids given as numbers or text into numbers and controller numbers. ControlMapping converts
 * 0–1 knob values to settings and back, names what must be recomputed and gives double-click
 * defaults. ComboMapping and ToggleMapping do the same for item lists and flags, and GroupTargets
 * turns a mask into groups. The fixture builds three one-zone groups with group 1 current and
 * records engine notices, so each test can check which groups received a write and whether a
 * parameters notice was raised; Snapshot proves that rejected ids change nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/ZGroup.h"
#include "engine/ZZone.h"
#include "gui/ComboMapping.h"
#include "gui/ControlId.h"
#include "gui/ControlMapping.h"
#include "gui/GroupTargets.h"
#include "gui/ToggleMapping.h"
#include "tests/support/DcZoneEngine.h"
#include "tests/support/RecordingDelegate.h"

namespace
{
    using R = ControlMapping::Recompute;

    // Three groups g0, g1, g2 of one zone each, all active, g1 current.
    struct ThreeGroups : public ::testing::Test
    {
        void SetUp() override
        {
            for (int i = 0; i < 3; ++i)
                dc.addZone (dc.addGroup(), { 1000 });
            dc.engine.selectGroup (1);
            // Registering the recording delegate lets tests compare parametersChangedCount before
            // and after a write.
            dc.engine.setDelegate (&notices);
        }

        ZGroup* group (int i) { return dc.engine.getGroup (i); }
        ZInstrument& engine() { return dc.engine; }

        DcZoneEngine dc;
        RecordingDelegate notices;
    };

    // A field of the engine's or a group's settings, read as a double.
    using Reader = std::function<double (ZInstrument&, ZGroup&)>;

    // Works for any instrument field type that converts to double, so one helper covers float and
    // int32 settings alike.
    template <typename Field>
    Reader instrumentField (Field ZInstrumentSettings::* f)
    {
        return [f] (ZInstrument& e, ZGroup&) { return double (e.settings.*f); };
    }

    // Group rows read only float fields, so this helper takes that single field type.
    Reader groupField (SharedField<float> ZGroupSettings::* f)
    {
        return [f] (ZInstrument&, ZGroup& g) { return double (g.settings.*f); };
    }

    struct KnobRow
    {
        int id;
        Reader field;
        double x, expected;           // forward: x gives the setting `expected`
        double doubleClick;           // -1: none
        // The recompute category ControlMapping must report for the id; writing a row marked
        // parameters must also raise a parameters notice.
        R after;
    };

    const std::vector<KnobRow>& knobRows()
    {
        using I = ZInstrumentSettings;
        using G = ZGroupSettings;
        // Rows double as worked examples of each scale. Id 2 spans -30 to 6 dB, so 0 dB sits at 1
        // - 6/36. Id 4 maps 0 and 1 to 0.02 and 20.02. Id 11 gives 126 at 0.999, since 0.999 × 127
        // = 126.87 is truncated. Group ids 101–104 double x, and 107 maps 0.75 to 6. A repeated id
        // pins both ends or a rounding edge of its range.
        static const std::vector<KnobRow> rows {
            { 1, instrumentField (&I::glideTime), 0.25, 250.0, 0.5, R::nothing },
            { 2, instrumentField (&I::gainDb), 1.0, 6.0, 1.0 - 6.0 / 36.0, R::parameters },
            { 2, instrumentField (&I::gainDb), 0.0, -30.0, 1.0 - 6.0 / 36.0, R::parameters },
            { 3, instrumentField (&I::pan), 0.0, -1.0, 0.5, R::parameters },
            { 4, instrumentField (&I::lfoRate), 0.0, 0.02, 0.0, R::parameters },
            { 4, instrumentField (&I::lfoRate), 1.0, 20.02, 0.0, R::parameters },
            { 5, instrumentField (&I::lfoDepth), 0.3, 0.3, 0.0, R::nothing },
            { 6, instrumentField (&I::reverbSend), 0.7, 0.7, 0.0, R::parameters },
            { 7, instrumentField (&I::velocityFloorDb), 0.5, -30.0, 0.0, R::parameters },
            { 7, instrumentField (&I::velocityFloorDb), 0.51, -29.0, 0.0, R::parameters },
            { 8, instrumentField (&I::velocityOffsetDb), 0.99, 0.0, 1.0, R::parameters },
            { 8, instrumentField (&I::velocityOffsetDb), 0.0, -30.0, 1.0, R::parameters },
            { 9, [] (ZInstrument& e, ZGroup&) { return double (e.getPitchBend()); }, 0.0, -1.0, 0.5, R::nothing },
            { 10, instrumentField (&I::filterCutoff), 0.4, 0.4, 1.0, R::parameters },
            { 11, instrumentField (&I::fixedVelocity), 0.999, 126.0, -1.0, R::nothing },
            { 11, instrumentField (&I::fixedVelocity), 1.0, 127.0, -1.0, R::nothing },
            { 100, groupField (&G::gainDb), 0.0, -30.0, 1.0 - 6.0 / 36.0, R::zones },
            { 101, groupField (&G::attack), 1.0, 2.0, 0.5, R::zones },
            { 102, groupField (&G::decay), 0.25, 0.5, 0.5, R::zones },
            { 103, groupField (&G::sustain), 0.5, 1.0, 0.5, R::zones },
            { 104, groupField (&G::release), 0.75, 1.5, 0.5, R::zones },
            { 105, groupField (&G::releaseDecayTime), 0.25, 250.0, 0.0, R::zones },
            { 106, groupField (&G::pan), 0.0, -1.0, 0.5, R::zones },
            { 107, groupField (&G::tune), 0.75, 6.0, 0.5, R::nothing },
            { 400, instrumentField (&I::distortionDrive), 0.1, 0.1, 0.5, R::parameters },
            { 401, instrumentField (&I::distortionGain), 0.2, 0.2, 0.5, R::parameters },
            { 402, instrumentField (&I::distortionMix), 0.3, 0.3, 0.5, R::parameters },
            { 405, instrumentField (&I::delayTime), 0.4, 0.4, 0.25, R::parameters },
            { 406, instrumentField (&I::delayFeedback), 0.5, 0.5, 0.3, R::parameters },
            { 407, instrumentField (&I::delayMix), 0.6, 0.6, 0.5, R::parameters },
            { 408, instrumentField (&I::chorusFrequency), 0.7, 0.7, 0.5, R::parameters },
            { 409, instrumentField (&I::chorusMod), 0.8, 0.8, 0.5, R::parameters },
            { 410, instrumentField (&I::chorusMix), 0.9, 0.9, 0.5, R::parameters },
            { 411, instrumentField (&I::reverbSize), 0.15, 0.15, 0.5, R::parameters },
            { 412, instrumentField (&I::reverbDamping), 0.25, 0.25, 0.5, R::parameters },
            { 413, instrumentField (&I::reverbWidth), 0.35, 0.35, 0.5, R::parameters },
            { 414, instrumentField (&I::reverbMix), 0.45, 0.45, 0.5, R::parameters },
        };
        return rows;
    }

    struct Snapshot
    {
        // Copies every settings block and the pitch bend at construction; unchanged() compares the
        // engine's current state against these copies.
        explicit Snapshot (ZInstrument& e) : engine (e)
        {
            copySettingsBlock (instrument, e.settings);
            for (int i = 0; i < e.getNumGroups(); ++i)
            {
                groups.emplace_back();
                copySettingsBlock (groups.back(), e.getGroup (i)->settings);
                zones.emplace_back();
                copySettingsBlock (zones.back(), e.getGroup (i)->getZone (0)->settings);
            }
            bend = e.getPitchBend();
        }

        bool unchanged() const
        {
            // Pitch bend is compared as well, since id 9 writes it outside the settings blocks.
            bool same = settingsBlocksEqual (instrument, engine.settings) && bend == engine.getPitchBend();
            for (std::size_t i = 0; i < groups.size(); ++i)
            {
                same = same && settingsBlocksEqual (groups[i], engine.getGroup ((int) i)->settings);
                same = same && settingsBlocksEqual (zones[i], engine.getGroup ((int) i)->getZone (0)->settings);
            }
            return same;
        }

        // Held by reference, so unchanged() reads the live engine rather than the state at
        // capture.
        ZInstrument& engine;
        ZInstrumentSettings instrument;
        std::vector<ZGroupSettings> groups;
        std::vector<ZZoneSettings> zones;
        float bend = 0.0f;
    };
}

TEST (ControlIds, NumbersAndTexts)
{
    // controller is set only for ids 200–327, which map to controllers 0–127; text marks ids given
    // as text that do not parse as a plain number.
    struct Case { juce::var id; std::optional<int> number; bool text; std::optional<int> controller; };
    // "01" and "399.5" do not count as numbers. "4294967496" is 2^32 + 200, which would become 200
    // if wrapped to 32 bits, so it must stay text. A 64-bit var beyond int range gives no number,
    // and an empty var is neither number nor text.
    const Case cases[] {
        { 1, 1, false, std::nullopt },
        { "1", 1, false, std::nullopt },
        { "01", std::nullopt, true, std::nullopt },
        { 200, 200, false, 0 },
        { "327", 327, false, 127 },
        { 328, 328, false, std::nullopt },
        { 399, 399, false, std::nullopt },
        { "399.5", std::nullopt, true, std::nullopt },
        { "250x", std::nullopt, true, std::nullopt },
        { "4294967496", std::nullopt, true, std::nullopt },
        { (juce::int64) 1 << 40, std::nullopt, false, std::nullopt },
        { -3, -3, false, std::nullopt },
        { "https://example.com", std::nullopt, true, std::nullopt },
        { juce::var(), std::nullopt, false, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id.toString());
        EXPECT_EQ (ControlId::number (c.id), c.number);
        EXPECT_EQ (ControlId::isText (c.id), c.text);
        EXPECT_EQ (ControlId::controllerNumber (c.id), c.controller);
    }
}

TEST_F (ThreeGroups, ForwardWritesEachIdsSettingAndRecomputesWhatItNames)
{
    // With the reverb off, a reverb send makes the engine put its own reverb values in place.
    engine().settings.reverbEnabled = 1;
    // Every row writes through targets g0 and g2, so instrument ids must ignore the targets while
    // group ids must write both.
    for (const auto& row : knobRows())
    {
        SCOPED_TRACE (row.id);
        const int parameterNotices = notices.parametersChangedCount();
        ControlMapping::applyControlValue (engine(), { group (0), group (2) }, row.id, row.x);

        // For group rows the reader is given group 0, so this checks the first target; group 2 is
        // checked next.
        EXPECT_NEAR (row.field (engine(), *group (0)), row.expected, 1e-5);
        if (row.id >= 100 && row.id < 200)
        {
            EXPECT_NEAR (row.field (engine(), *group (2)), row.expected, 1e-5);
        }
        // A parameters notice must appear exactly for rows whose category is parameters, and never
        // for zones or nothing.
        EXPECT_EQ (notices.parametersChangedCount() > parameterNotices, row.after == R::parameters);
        EXPECT_EQ (ControlMapping::recomputeAfter (row.id), row.after);
        EXPECT_DOUBLE_EQ (ControlMapping::defaultControlValue (row.id), row.doubleClick);
    }

    // The text "2" is id 2.
    ControlMapping::applyControlValue (engine(), {}, "2", 1.0);
    // Full scale on the text id reaches the 6 dB top of id 2's range, as the numeric id does.
    EXPECT_FLOAT_EQ (engine().settings.gainDb, 6.0f);
}

TEST_F (ThreeGroups, GroupEditsRecomputeEachTargetsZones)
{
    auto* zone = group (2)->getZone (0);
    // The zone's derived gain is read before and after, because a group gain edit must recompute
    // the zones of each target group.
    const auto before = zone->gain.load();
    ControlMapping::applyControlValue (engine(), { group (2) }, 100, 0.0);
    EXPECT_NE (zone->gain.load(), before);
    // Group 1 was not a target, so its gain keeps 0 dB.
    EXPECT_FLOAT_EQ (group (1)->settings.gainDb, 0.0f);
}

TEST_F (ThreeGroups, InverseShowsEachSetting)
{
    struct Case { int id; std::function<void()> set; const ZGroup* from; double expected; };
    auto& s = engine().settings;
    // Cases run in order on one engine, and each sets only the field its id reads. A floor of -48
    // dB shows -48/60 + 1 = 0.2. An LFO rate of 0.02 shows 0.02/20 = 0.001, not the 0 where the
    // forward scale starts. A bend of 0.5 shows (0.5 + 1)/2 = 0.75. NaN or infinite settings, a
    // group id without a group and unknown ids all show 0.
    const Case cases[] {
        { 2, [&] { s.gainDb = 0.0f; }, nullptr, 1.0 - 6.0 / 36.0 },
        { 7, [&] { s.velocityFloorDb = -48; }, nullptr, 0.2 },
        { 8, [&] { s.velocityOffsetDb = -15; }, nullptr, 0.5 },
        { 11, [&] { s.fixedVelocity = 64; }, nullptr, 64.0 / 127.0 },
        { 4, [&] { s.lfoRate = 0.02f; }, nullptr, 0.001 },
        { 1, [&] { s.glideTime = 500.0f; }, nullptr, 0.5 },
        { 3, [&] { s.pan = 1.0f; }, nullptr, 1.0 },
        { 9, [&] { engine().setPitchBend (0.5f); }, nullptr, 0.75 },
        { 107, [&] { group (0)->settings.tune = -12.0f; }, group (0), 0.0 },
        { 101, [&] { group (0)->settings.attack = 1.0f; }, group (0), 0.5 },
        { 100, [] {}, nullptr, 0.0 },                            // group id without a group
        { 201, [] {}, nullptr, 0.0 },                            // controllers are read from the controller table
        { 3000, [] {}, nullptr, 0.0 },
        { 2, [&] { s.gainDb = std::numeric_limits<float>::quiet_NaN(); }, nullptr, 0.0 },
        { 3, [&] { s.pan = std::numeric_limits<float>::infinity(); }, nullptr, 0.0 },
        { 106, [&] { group (0)->settings.pan = -std::numeric_limits<float>::infinity(); }, group (0), 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        c.set();
        // The tolerance absorbs the float-to-double conversion of the stored settings.
        EXPECT_NEAR (ControlMapping::controlValueFromEngine (engine(), c.from, c.id), c.expected, 1e-6);
    }
}

TEST_F (ThreeGroups, ControllerIdsQueueTheirControllerAndOthersNothing)
{
    struct Case { juce::var id; double x; int controller; int expected; };
    // A value of 0.5 gives 64 rather than 63, so 0.5 × 127 = 63.5 rounds up instead of being
    // truncated.
    const Case cases[] { { 201, 0.5, 1, 64 }, { 207, 1.0, 7, 127 }, { 200, 0.0, 0, 0 }, { 327, 1.0, 127, 127 } };
    for (const auto& c : cases)
    {
        // Presetting the controller to 33 and rendering makes any later value, including 0 for id
        // 200, a visible change.
        engine().pushMidi (0xB0, 0, c.controller, 33, -1);
        dc.render (1);
        ControlMapping::applyControlValue (engine(), {}, c.id, c.x);
        // The render applies the queued controller message before it is read back.
        dc.render (1);
        EXPECT_EQ (engine().getControllerValue (c.controller), c.expected) << c.id.toString();
        // Controller ids offer no double-click default.
        EXPECT_EQ (ControlMapping::defaultControlValue (c.id), -1.0);
    }

    // Ids that name no controller, texts that compare like numbers and unknown ids change nothing anywhere.
    dc.render (1);
    // The snapshot and controller table are taken after a render, so only writes made by the calls
    // below can differ.
    const Snapshot before (engine());
    std::array<std::uint8_t, 128> controllers {};
    for (int i = 0; i < 128; ++i)
        controllers[(std::size_t) i] = engine().getControllerValue (i);

    // 403 and 404 fall between the mapped ids 402 and 405; none of these ids may write, show
    // anything but 0, or give a default.
    for (const juce::var& id : { juce::var (328), juce::var (399), juce::var ("399.5"), juce::var ("250x"),
                                juce::var ("4294967496"), juce::var (403), juce::var (404), juce::var (3000),
                                juce::var (-1), juce::var(), juce::var ("https://x") })
    {
        ControlMapping::applyControlValue (engine(), { group (0) }, id, 1.0);
        EXPECT_EQ (ControlMapping::controlValueFromEngine (engine(), group (0), id), 0.0);
        EXPECT_EQ (ControlMapping::defaultControlValue (id), -1.0);
    }
    // A NaN value on a valid id must be dropped rather than stored.
    ControlMapping::applyControlValue (engine(), { group (0) }, 2, std::numeric_limits<double>::quiet_NaN());
    dc.render (1);

    EXPECT_TRUE (before.unchanged());
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (engine().getControllerValue (i), controllers[(std::size_t) i]) << i;
}

TEST_F (ThreeGroups, MasksSelectTheirGroupsOrFallBackToTheCurrentOne)
{
    // 2^100 + 1 and a forty-digit number with bits 1 and 2 set (10^39 + 6 has bits 1 and 2 set in its low part
    // only when the high part is a multiple of 8: 10^39 is).
    const juce::String big = "1267650600228229401496703205377";
    const juce::String forty = "1000000000000000000000000000000000000006";
    struct Case { juce::String mask; std::vector<int> groups; };
    // Only bits naming existing groups count. "8" sets only bit 3, and "0", "" or "abc" select
    // nothing, so each falls back to current group 1. "-5" acts like "5". big sets bits 0 and 100,
    // leaving just group 0.
    const Case cases[] {
        { "5", { 0, 2 } }, { "0", { 1 } }, { "", { 1 } }, { "8", { 1 } }, { "7", { 0, 1, 2 } },
        { big, { 0 } }, { forty, { 1, 2 } }, { "1,2", { 2 } }, { "-5", { 0, 2 } }, { "abc", { 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mask);
        juce::Array<ZGroup*> expected;
        for (int i : c.groups)
            expected.add (group (i));
        EXPECT_EQ (GroupTargets::resolve (engine(), c.mask), expected);
        // first must agree with the first group resolve returns, including the fallback to the
        // current group.
        EXPECT_EQ (GroupTargets::first (engine(), c.mask), expected.getFirst());
    }
}

TEST (GroupTargetsWithoutGroups, ResolveToNothing)
{
    ZInstrument engine;
    // clear() leaves the engine without groups, so every group lookup below has nothing to return.
    engine.clear();
    EXPECT_TRUE (GroupTargets::resolve (engine, "5").isEmpty());
    EXPECT_EQ (GroupTargets::first (engine, ""), nullptr);

    // Writes and refreshes of group ids find nothing to touch.
    ControlMapping::applyControlValue (engine, GroupTargets::resolve (engine, ""), 100, 1.0);
    EXPECT_FALSE (ComboMapping::indexFromEngine (engine, nullptr, 100).has_value());
    EXPECT_FALSE (ToggleMapping::stateFromEngine (engine, nullptr, 102).has_value());
    GroupTargets::selectOnlyGroup (engine, 0);
    // With no group at index 0, selection changes nothing and there is still no current group.
    EXPECT_EQ (engine.getCurrentGroup(), nullptr);
}

TEST_F (ThreeGroups, SelectOnlyGroupLeavesOneActiveGroupOrChangesNothing)
{
    struct Case { int index; std::vector<int> active; int current; };
    // Cases share one engine: -1 and 3 are out of range and leave all three groups active with
    // group 1 current; then 2 and 0 each leave only that group active and current.
    const Case cases[] { { -1, { 0, 1, 2 }, 1 }, { 3, { 0, 1, 2 }, 1 }, { 2, { 2 }, 2 }, { 0, { 0 }, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        GroupTargets::selectOnlyGroup (engine(), c.index);
        for (int i = 0; i < 3; ++i)
        {
            const bool expected = std::find (c.active.begin(), c.active.end(), i) != c.active.end();
            EXPECT_EQ (engine().isGroupActive (group (i)), expected) << i;
        }
        EXPECT_EQ (engine().getCurrentGroupIndex(), c.current);
    }
}

TEST_F (ThreeGroups, CombosListTheirItemsAndStoreTheChosenIndex)
{
    using I = ZInstrumentSettings;
    struct Case { int id; juce::StringArray items; std::function<int()> field; bool parameters; int index, stored; };
    // inst and grp read int32 instrument fields and group 2's fields; group 2 is the last target
    // passed to applyIndex.
    auto inst = [this] (SharedField<std::int32_t> I::* f) {
        return [this, f] { return (int) (engine().settings.*f); };
    };
    auto grp = [this] (SharedField<std::int32_t> ZGroupSettings::* f) {
        return [this, f] { return (int) (group (2)->settings.*f); };
    };
    using G = ZGroupSettings;
    const juce::StringArray sync { "Use time", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/2 Triplet (1/3)",
                                   "1/4 Triplet (1/6)", "1/8 Triplet (1/12)", "1/16 Triplet (1/24)",
                                   "1/32 Triplet (1/48)", "1/64 Triplet (1/96)" };
    juce::StringArray buses;
    for (int i = 1; i <= 16; ++i)
        buses.add (juce::String (i));

    // index is what the combo selects, and stored is what the field must hold. Bus index 40 is
    // clamped to 15, the last of 16 items, and -1 to 0. Only ids 4, 7, 200 and 201 raise a
    // parameters notice.
    const Case cases[] {
        { 1, { "Low", "Mid", "High" }, inst (&I::interpolation), false, 1, 1 },
        { 2, { "Normal", "Weak", "Strong" }, inst (&I::velocityCurve), false, 2, 2 },
        { 3, { "Poly", "Mono", "Legato" }, inst (&I::voiceMode), false, 2, 2 },
        { 4, { "Triangle", "Sin", "Saw", "Square", "Exponent" }, inst (&I::lfoWaveform), true, 3, 3 },
        { 5, { "None", "Pitch", "Expression", "Pan" }, inst (&I::lfoTarget), false, 3, 3 },
        { 6, { "None", "Mod Wheel", "After Touch", "Velocity" }, inst (&I::lfoSource), false, 2, 2 },
        { 7, { "None", "Low Pass", "High Pass" }, inst (&I::filterType), true, 2, 2 },
        { 100, { "Always", "Channel", "Note", "Controller", "Program", "Manual" }, grp (&G::triggerMode), false, 5, 5 },
        { 101, { "Stack", "Round Robin", "Random Robin", "Total Random" }, grp (&G::zoneSelection), false, 3, 3 },
        { 102, buses, grp (&G::outputBus), false, 15, 15 },
        { 102, buses, grp (&G::outputBus), false, 40, 15 },
        { 102, buses, grp (&G::outputBus), false, -1, 0 },
        { 200, sync, inst (&I::delaySyncLeft), true, 9, 9 },
        { 201, sync, inst (&I::delaySyncRight), true, 13, 13 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (ComboMapping::itemsFor (c.id), c.items);
        const int notices0 = notices.parametersChangedCount();
        ComboMapping::applyIndex (engine(), { group (0), group (2) }, c.id, c.index);
        EXPECT_EQ (c.field(), c.stored);
        EXPECT_EQ (notices.parametersChangedCount() > notices0, c.parameters);
        // Reading back from group 2 must give the stored index, not the requested one.
        EXPECT_EQ (ComboMapping::indexFromEngine (engine(), group (2), c.id), c.stored);
    }

    // Ids without an item list, including malformed text and an empty var, give no items and no
    // index.
    for (const juce::var& id : { juce::var (8), juce::var (103), juce::var (202), juce::var ("1x"), juce::var() })
    {
        EXPECT_TRUE (ComboMapping::itemsFor (id).isEmpty());
        EXPECT_FALSE (ComboMapping::indexFromEngine (engine(), group (0), id).has_value());
    }
}

TEST_F (ThreeGroups, ToggleIdsWriteFlagsAndActivity)
{
    using I = ZInstrumentSettings;
    // The last argument says whether the button can be toggled; id 100 writes its group flag even
    // when that is false.
    ToggleMapping::applyToggle (engine(), { group (0), group (2) }, 100, true, false);
    ToggleMapping::applyToggle (engine(), { group (2) }, 101, true, true);
    EXPECT_EQ ((int) group (0)->settings.releaseTrigger, 1);
    EXPECT_EQ ((int) group (2)->settings.disabled, 1);
    EXPECT_EQ (ToggleMapping::stateFromEngine (engine(), group (0), 100), true);
    // Id 101 went only to group 2, so group 0's flag reads false.
    EXPECT_EQ (ToggleMapping::stateFromEngine (engine(), group (0), 101), false);

    // 102 off deactivates the targets, also on a button that cannot be toggled.
    ToggleMapping::applyToggle (engine(), { group (0), group (2) }, 102, false, false);
    EXPECT_FALSE (engine().isGroupActive (group (0)));
    // Group 1 was not a target and stays active.
    EXPECT_TRUE (engine().isGroupActive (group (1)));
    EXPECT_EQ (ToggleMapping::stateFromEngine (engine(), group (2), 102), false);
    ToggleMapping::applyToggle (engine(), { group (2) }, 102, true, true);
    EXPECT_TRUE (engine().isGroupActive (group (2)));

    // Ids 200–204 map in order onto these five instrument switches.
    const SharedField<std::int32_t> I::* switches[] { &I::distortionEnabled, &I::delayEnabled, &I::chorusEnabled,
                                                      &I::reverbEnabled, &I::convolutionEnabled };
    for (int i = 0; i < 5; ++i)
    {
        const int id = 200 + i;
        // Unlike the group flags above, a switch id writes nothing when the button cannot be
        // toggled.
        ToggleMapping::applyToggle (engine(), {}, id, true, false);
        EXPECT_EQ ((int) (engine().settings.*switches[i]), 0) << "not toggleable: " << id;
        const int notices0 = notices.parametersChangedCount();
        ToggleMapping::applyToggle (engine(), {}, id, true, true);
        EXPECT_EQ ((int) (engine().settings.*switches[i]), 1) << id;
        EXPECT_GT (notices.parametersChangedCount(), notices0);
        EXPECT_EQ (ToggleMapping::stateFromEngine (engine(), nullptr, id), true);
    }

    // 205 lies past the five switches, so applyToggle returns false; a text id shows no state.
    EXPECT_FALSE (ToggleMapping::applyToggle (engine(), {}, 205, true, true));
    EXPECT_FALSE (ToggleMapping::stateFromEngine (engine(), group (0), "https://x").has_value());
}
