/*
 * Feeds raw MIDI events to an instrument one at a time and checks, after each one, which groups
 * the trigger rules leave active and how many active-groups notices the delegate has recorded.
 * Each scenario builds a fresh engine, adds groups set up through configure, and activates the
 * ones marked initiallyActive. Only then does it attach a RecordingDelegate, so setup activations
 * are never counted. After each push a one-frame render makes the engine take in the event. Both
 * isGroupActive and each group's own settings.active flag are compared, so the list and the flag
 * must agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"
#include "tests/support/RecordingDelegate.h"

namespace
{
// One group's trigger setup. low and high are read only in controller mode. initiallyActive puts
// the group in the active list before the delegate is attached.
struct GroupConfig
{
    // A TriggerMode value or any other integer; the unknown-mode scenario stores 9 and -1 here.
    std::int32_t mode;
    std::int32_t value = 0;   // the channel, note, controller or program the mode compares
    // Controller value range; the 64..127 scenario expects 127 to match, so the upper end counts
    // as inside.
    std::int32_t low = 0, high = 0;
    bool disabled = false;
    bool initiallyActive = false;
};

// One raw MIDI event and the group membership and notice total expected once it has been rendered.
struct Step
{
    std::uint8_t status, data1, data2;
    std::vector<bool> active;  // expected membership after the event, per group
    int notices;               // activeGroupsChanged calls since the delegate was set (after the setup)
};

struct Scenario
{
    std::string name;
    std::vector<GroupConfig> groups;
    std::vector<Step> steps;
};

// Renders one stereo frame into throwaway buffers; the only point is to make the engine process
// the queued event.
void render (ZInstrument& engine)
{
    float left[1], right[1];
    float* channels[] = { left, right };
    engine.renderBlock (channels, 2, 1);
}

// Copies the config into the group's settings, writing only the field that the chosen mode
// compares. For always, manual and unknown modes, value, low and high are not written at all.
void configure (ZGroupSettings& s, const GroupConfig& g)
{
    s.triggerMode = g.mode;
    s.disabled = g.disabled ? 1 : 0;
    switch (g.mode)
    {
        case TriggerMode::channel: s.triggerChannel = g.value; break;
        case TriggerMode::note: s.triggerNote = g.value; break;
        case TriggerMode::controller:
            s.triggerController = g.value;
            s.triggerValueLow = g.low;
            s.triggerValueHigh = g.high;
            break;
        case TriggerMode::program: s.triggerProgram = g.value; break;
        default: break;
    }
}
} // namespace

TEST (TriggerRules, DecideTheActiveListEventByEvent)
{
    // The low nibble of the status byte is the channel. So with channel index 1, note-on 0x91 and
    // bend 0xE1 bring the group in, 0xB0 and 0xC2 take it out, and each change adds a notice. In
    // the program scenario the rules see the previous program: 0xC0 5 leaves the group out, the
    // note after it sees 5 and brings it in, 0xC0 6 still sees 5, and the controller after that
    // sees 6. Controller numbers 200 and -1 leave already active groups in place with no notice.
    const Scenario scenarios[] = {
        { "always",
          { { TriggerMode::always } },
          { { 0xB0, 5, 0, { true }, 1 }, { 0x90, 60, 100, { true }, 1 } } },

        { "channel 2 (index 1), every event type counts",
          { { TriggerMode::channel, 1 } },
          { { 0x91, 60, 100, { true }, 1 }, { 0xB0, 7, 100, { false }, 2 }, { 0xE1, 0, 64, { true }, 3 },
            { 0xC2, 3, 0, { false }, 4 } } },

        { "key switch: an Always group after the switch group returns at once, one before it at the next event",
          { { TriggerMode::always, 0, 0, 0, false, true }, { TriggerMode::note, 24 }, { TriggerMode::note, 25 },
            { TriggerMode::always, 0, 0, 0, false, true } },
          { { 0x90, 24, 100, { false, true, false, true }, 2 },   // all out (no notice), A in, last Always back in
            { 0x80, 24, 0, { true, true, false, true }, 3 },      // the first Always returns at the next event
            { 0x90, 25, 0, { false, false, true, true }, 5 },     // a velocity-0 note-on switches as well
            { 0x90, 60, 100, { true, false, true, true }, 6 } } },

        { "controller 1 in 64..127, re-checked by a note with number 1",
          { { TriggerMode::controller, 1, 64, 127 } },
          { { 0xB0, 1, 70, { true }, 1 }, { 0xB0, 2, 10, { true }, 1 }, { 0xB0, 1, 20, { false }, 2 },
            { 0x90, 1, 100, { false }, 2 }, { 0xB0, 1, 127, { true }, 3 }, { 0x90, 1, 100, { true }, 3 } } },

        { "a new group's controller range is 0..0",
          { { TriggerMode::controller, 1, 0, 0 } },
          { { 0xB0, 1, 1, { false }, 0 }, { 0xB0, 1, 0, { true }, 1 } } },

        { "a controller number outside the table never matches",
          { { TriggerMode::controller, 200, 0, 127, false, true }, { TriggerMode::controller, -1, 0, 127, false, true } },
          { { 0xB0, 72, 0, { true, true }, 0 }, { 0x90, 127, 1, { true, true }, 0 } } },

        { "program: rules run before the program is stored",
          { { TriggerMode::program, 5 } },
          { { 0xC0, 5, 0, { false }, 0 }, { 0x90, 60, 100, { true }, 1 }, { 0xC0, 6, 0, { true }, 1 },
            { 0xB0, 1, 0, { false }, 2 } } },

        { "manual and unknown modes stay as they are",
          { { TriggerMode::manual, 0, 0, 0, false, true }, { 9, 0, 0, 0, false, false }, { -1, 0, 0, 0, false, true } },
          { { 0x90, 60, 100, { true, false, true }, 0 }, { 0xB0, 1, 0, { true, false, true }, 0 } } },

        { "disabled groups leave the list on every event",
          { { TriggerMode::always, 0, 0, 0, true, true }, { TriggerMode::always } },
          { { 0xF8, 0, 0, { false, true }, 2 } } },
    };

    // A new engine per scenario, so groups, active list and notice count never carry over between
    // scenarios.
    for (const auto& scenario : scenarios)
    {
        ZInstrument engine;
        engine.clear();
        std::vector<ZGroup*> groups;
        for (const auto& config : scenario.groups)
        {
            // Groups are kept in creation order, which is the order that each Step's active vector
            // indexes.
            groups.push_back (engine.addGroup ("g"));
            configure (groups.back()->settings, config);
            if (config.initiallyActive)
                engine.activateGroup (groups.back());
        }

        // Attached after the setup activations, so each Step's notice count starts from zero here.
        RecordingDelegate delegate;
        engine.setDelegate (&delegate);
        int stepIndex = 0;
        for (const auto& step : scenario.steps)
        {
            const std::uint8_t raw[3] = { step.status, step.data1, step.data2 };
            // Each event is queued at frame offset 0 of the next rendered block.
            engine.pushRawMidi (raw, 0);
            render (engine);
            for (std::size_t g = 0; g < groups.size(); ++g)
            {
                EXPECT_EQ (engine.isGroupActive (groups[g]), step.active[g])
                    << scenario.name << ", step " << stepIndex << ", group " << g;
                // The group's atomic flag must mirror list membership as 1 or 0.
                EXPECT_EQ (groups[g]->settings.active.load(), step.active[g] ? 1 : 0)
                    << scenario.name << ", step " << stepIndex << ", group " << g;
            }
            // The count is cumulative. A step whose expected total equals the previous step's
            // total requires that this event caused no notice.
            EXPECT_EQ (delegate.activeGroupsChangedCount(), step.notices)
                << scenario.name << ", step " << stepIndex;
            ++stepIndex;
        }
    }
}
