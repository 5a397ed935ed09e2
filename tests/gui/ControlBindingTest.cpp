/*
 * Checks that GUI controls bound to engine settings pass values both ways without side effects.
 * The Surface fixture builds three one-zone groups. It creates a slider, combo box or toggle for
 * each tested id, tags each control with its id (and group ids with a mask), and routes every user
 * change through a Binder into the engine. refresh() pulls engine state back into every control.
 * The tests compare whole settings blocks captured by Blocks before and after refreshes and edits,
 * so any write made by a refresh shows up as a difference or as a counted edit.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/ZGroup.h"
#include "engine/ZZone.h"
#include "gui/ComboMapping.h"
#include "gui/ControlBinding.h"
#include "gui/ControlMapping.h"
#include "gui/GroupTargets.h"
#include "gui/ToggleMapping.h"
#include "tests/support/DcZoneEngine.h"

namespace
{
    // Edits the engine from every control it listens to, as the editor does.
    struct Binder : public juce::Slider::Listener,
                    public juce::ComboBox::Listener,
                    public juce::Button::Listener
    {
        explicit Binder (ZInstrument& e) : engine (e) {}
        void sliderValueChanged (juce::Slider* s) override
        {
            // Counting here lets the tests prove that refresh() updates controls without firing
            // listener notifications.
            ++edits;
            ControlBinding::applyValue (engine, *s, s->getValue());
        }
        void comboBoxChanged (juce::ComboBox* c) override { ++edits; ControlBinding::applyComboIndex (engine, *c); }
        void buttonClicked (juce::Button* b) override
        {
            ++edits;
            // A button carries no value to map, so each click resolves the target groups from the
            // button's mask and hands the toggle state and toggleability to ToggleMapping.
            ToggleMapping::applyToggle (engine, GroupTargets::resolve (engine, ControlBinding::maskOf (*b)),
                                        ControlBinding::idOf (*b), b->getToggleState(), b->isToggleable());
        }

        ZInstrument& engine;
        int edits = 0;
    };

    // A surface with a knob for every knob id, a combo for every combo id and a toggle for every flag id; group
    // controls act on groups 0 and 2 (mask "5").
    struct Surface : public ::testing::Test
    {
        void SetUp() override
        {
            for (int i = 0; i < 3; ++i)
                dc.addZone (dc.addGroup(), { 1000 });
            // Making group 1 current keeps it outside mask "5", so a group edit that leaked to the
            // current group would show in group 1.
            dc.engine.selectGroup (1);

            const int knobIds[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 100, 101, 102, 103, 104, 105, 106, 107, 200, 207,
                                  327, 328, 399, 400, 401, 402, 405, 406, 407, 408, 409, 410, 411, 412, 413, 414 };
            for (int id : knobIds)
            {
                auto* knob = knobs.add (new juce::Slider());
                // Every knob works on 0–1; ControlBinding converts to and from each setting's own
                // range.
                knob->setRange (0.0, 1.0);
                bind (*knob, id);
                knob->addListener (&binder);
            }
            for (int id : { 1, 2, 3, 4, 5, 6, 7, 100, 101, 102, 200, 201 })
            {
                auto* combo = combos.add (new juce::ComboBox());
                combo->addItemList (ComboMapping::itemsFor (id), 1);
                bind (*combo, id);
                combo->addListener (&binder);
            }
            for (int id : { 100, 101, 102, 200, 201, 202, 203, 204 })
            {
                auto* button = buttons.add (new juce::ToggleButton());
                bind (*button, id);
                button->addListener (&binder);
            }
        }

        static void bind (juce::Component& c, int id)
        {
            // Property "2" is where idOf reads the id; only ids 100–199, the group ids, also get
            // mask "5", so instrument ids carry no mask.
            c.getProperties().set ("2", id);
            if (id >= 100 && id < 200)
                c.getProperties().set ("9", "5");
        }

        void refresh()
        {
            // Knobs, then combos, then buttons are refreshed; every one of these passes sets
            // control values yet must leave the engine untouched.
            for (auto* k : knobs)
                ControlBinding::refreshKnob (dc.engine, *k);
            for (auto* c : combos)
                ControlBinding::refreshCombo (dc.engine, *c);
            for (auto* b : buttons)
                ControlBinding::refreshButton (dc.engine, *b);
        }

        juce::Slider& knob (int id)
        {
            for (auto* k : knobs)
                if (ControlBinding::idOf (*k) == juce::var (id))
                    return *k;
            // Throwing rather than returning some other control makes a mistyped id fail the test
            // instead of checking the wrong knob.
            throw std::logic_error ("no knob");
        }

        DcZoneEngine dc;
        Binder binder { dc.engine };
        juce::OwnedArray<juce::Slider> knobs;
        juce::OwnedArray<juce::ComboBox> combos;
        juce::OwnedArray<juce::Button> buttons;
    };

    struct Blocks
    {
        // Copies the instrument settings and each group's and its first zone's settings; the fixed
        // arrays of three match the three groups SetUp creates.
        explicit Blocks (const ZInstrument& e)
        {
            copySettingsBlock (instrument, e.settings);
            for (int i = 0; i < e.getNumGroups(); ++i)
            {
                copySettingsBlock (groups[(std::size_t) i], e.getGroup (i)->settings);
                copySettingsBlock (zones[(std::size_t) i], e.getGroup (i)->getZone (0)->settings);
            }
        }

        bool sameAs (const ZInstrument& e) const
        {
            bool same = settingsBlocksEqual (instrument, e.settings);
            for (int i = 0; i < e.getNumGroups(); ++i)
                same = same && settingsBlocksEqual (groups[(std::size_t) i], e.getGroup (i)->settings)
                       && settingsBlocksEqual (zones[(std::size_t) i], e.getGroup (i)->getZone (0)->settings);
            return same;
        }

        ZInstrumentSettings instrument;
        std::array<ZGroupSettings, 3> groups;
        std::array<ZZoneSettings, 3> zones;
    };
}

TEST_F (Surface, RefreshWritesNothingBackEvenWhereAControlCannotShowTheSettingExactly)
{
    auto& s = dc.engine.settings;
    s.velocityFloorDb = -20;   // a knob shows 0.6667, which would write back -19
    s.velocityOffsetDb = -10;
    s.lfoRate = 3.0f;          // shows 0.15, which would write back 3.02
    s.fixedVelocity = 64;
    s.lfoWaveform = 7;         // no item shows it
    s.filterCutoff = std::numeric_limits<float>::infinity();
    s.pan = std::numeric_limits<float>::quiet_NaN();
    dc.engine.getGroup (0)->settings.tune = std::numeric_limits<float>::quiet_NaN();
    dc.engine.getGroup (0)->settings.releaseTrigger = 1;
    dc.engine.getGroup (0)->settings.outputBus = 99;  // the first target of the group combos
    // 0xB0 is a MIDI control change on channel 1; controller 7 goes to 127 once the render runs,
    // so knob 207 has a value to show.
    dc.push (0xB0, 7, 127);
    dc.render (1);

    const Blocks before (dc.engine);
    // Refreshing twice checks that a second pass, starting from the values the first one put on
    // the controls, still writes nothing.
    refresh();
    refresh();
    dc.render (1);

    EXPECT_TRUE (before.sameAs (dc.engine));
    EXPECT_EQ (binder.edits, 0);
    // Controller 0 stays 0, so refreshing knob 200 queued no controller message.
    EXPECT_EQ (dc.engine.getControllerValue (0), 0);

    EXPECT_NEAR (knob (7).getValue(), -20.0 / 60.0 + 1.0, 1e-9);
    EXPECT_NEAR (knob (4).getValue(), 0.15, 1e-7);
    // Pan is NaN and cutoff infinite, so knobs 3 and 10 fall back to 0; knob 107 reads group 0,
    // the first group of mask "5", whose tune is NaN.
    EXPECT_EQ (knob (3).getValue(), 0.0);
    EXPECT_EQ (knob (10).getValue(), 0.0);
    EXPECT_EQ (knob (107).getValue(), 0.0);
    // Knob 207 reads controller 7, set to 127 above, giving 1.0; 328 names no controller and shows
    // 0.
    EXPECT_EQ (knob (207).getValue(), 1.0);
    EXPECT_EQ (knob (328).getValue(), 0.0);
    EXPECT_DOUBLE_EQ (knob (1).getSkewFactor(), 0.2);
    EXPECT_DOUBLE_EQ (knob (10).getSkewFactor(), 0.2);
    EXPECT_DOUBLE_EQ (knob (2).getDoubleClickReturnValue(), 1.0 - 6.0 / 36.0);
    EXPECT_FALSE (knob (11).isDoubleClickReturnEnabled());
    // combos[3] is id 4 and combos[9] is id 102; waveform 7 and bus 99 lie outside their item
    // lists, so neither combo selects an item.
    EXPECT_EQ (combos[3]->getSelectedItemIndex(), -1);
    EXPECT_EQ (combos[9]->getSelectedItemIndex(), -1);
    // buttons[0] is id 100 and shows group 0's release trigger.
    EXPECT_TRUE (buttons[0]->getToggleState());
}

TEST_F (Surface, AnEditWritesItsSettingAndTheNextRefreshKeepsIt)
{
    // Id 2 spans -30 to 6 dB, so 0.5 gives -30 + 0.5 × 36 = -12.
    knob (2).setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (dc.engine.settings.gainDb, -12.0f);

    // Attack spans 0–2, so 0.25 gives 0.5 in groups 0 and 2, while group 1, outside mask "5",
    // keeps 1.0.
    knob (101).setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (dc.engine.getGroup (0)->settings.attack, 0.5f);
    EXPECT_FLOAT_EQ (dc.engine.getGroup (1)->settings.attack, 1.0f);
    EXPECT_FLOAT_EQ (dc.engine.getGroup (2)->settings.attack, 0.5f);

    // combos[10] is id 200, the left delay sync, and index 9 is stored unchanged.
    combos[10]->setSelectedItemIndex (9, juce::sendNotificationSync);
    EXPECT_EQ ((int) dc.engine.settings.delaySyncLeft, 9);

    const Blocks before (dc.engine);
    refresh();
    // After the edits, refresh must show the new values without rewriting them.
    EXPECT_TRUE (before.sameAs (dc.engine));
    EXPECT_DOUBLE_EQ (knob (2).getValue(), 0.5);
    EXPECT_EQ (combos[10]->getSelectedItemIndex(), 9);
}
