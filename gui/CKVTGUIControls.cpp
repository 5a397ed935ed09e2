/*
 * Connects the editor's surface controls to the engine and shows engine state back on them.
 * Slider, fader and combo callbacks hand their values to ControlBinding. A button's id picks a
 * link, a menu, an instrument load, a group step, a voice release, a note or a toggle. Note
 * buttons push MIDI to the engine and mirror the note on the keyboard state with feedingKeyboard
 * set, so handleNoteOn and handleNoteOff skip it. They then post a CNoteButtonMessage, which
 * reflectMidi turns into the pressed look of every button of that note. The "wasDown" property and
 * the "reflecting" name tie buttonStateChanged to these steps, and the refresh methods copy engine
 * values into the controls without notifying.
 */
#include "gui/CKVTGUI.h"

#include <cmath>

#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "gui/CNoteButtonMessage.h"
#include "gui/ControlBinding.h"
#include "gui/ControlId.h"
#include "gui/GroupTargets.h"
#include "gui/ToggleMapping.h"
#include "gui/WebLink.h"
#include "plugin/CKVT.h"

namespace
{
    const juce::Identifier wasDownProperty { "wasDown" };
    const juce::String reflectingName { "reflecting" };

    int noteOf (const juce::Button& button)
    {
        return static_cast<int> (button.getProperties()["10"]);
    }

    bool isNoteButton (const juce::Component& c)
    {
        return ControlBinding::idOf (c) == juce::var (10);
    }

    juce::String fromUtf8 (const std::string& text)
    {
        // Passing the size reads exactly the string's bytes, with no need for a terminating zero.
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }
}

//======================================================================================================================
// Edits.

void CKVTGUI::sliderValueChanged (juce::Slider* slider)
{
    // The control itself goes along with its value so the binding can read the control's own
    // properties.
    withEngine ([slider] (ZInstrument& engine) { ControlBinding::applyValue (engine, *slider, slider->getValue()); });
}

void CKVTGUI::faderValueChanged (RFader* fader, bool)
{
    withEngine ([fader] (ZInstrument& engine) { ControlBinding::applyValue (engine, *fader, fader->getValue()); });
}

void CKVTGUI::comboBoxChanged (juce::ComboBox* combo)
{
    withEngine ([combo] (ZInstrument& engine) { ControlBinding::applyComboIndex (engine, *combo); });
}

void CKVTGUI::buttonClicked (juce::Button* button)
{
    // Everything the click needs is read first: a menu or chooser below may outlive the button.
    const auto id = ControlBinding::idOf (*button);
    const auto mask = ControlBinding::maskOf (*button);
    const bool on = button->getToggleState();
    const bool toggleable = button->isToggleable();
    const bool clickingToggles = button->getClickingTogglesState();
    const int note = noteOf (*button);

    // Ids held as text are link targets: the click only opens that link.
    if (ControlId::isText (id))
    {
        openLink (id.toString());
        return;
    }

    // Ids that are neither text nor a number do nothing.
    const auto n = ControlId::number (id);
    if (! n.has_value())
        return;

    switch (*n)
    {
        case 1:  showInstrumentMenu(); return;
        case 2:  showGroupMenu(); return;
        case 3:  openInstrumentChooser ("Load Instrument", false); return;
        // Cases 4 and 5 step the current instrument index by one, so index 3 becomes 2 on case 4
        // and 4 on case 5; what happens past either end is left to loadInstrument.
        case 4:
        case 5:
            plugin.loadInstrument (plugin.getCurrentInstrumentIndex() + (*n == 5 ? 1 : -1), {}, {}, false);
            return;
        case 6:
        case 7:
            // Cases 6 and 7 step the current group down or up by one in the same way and make it
            // the only selected group.
            withStructureChange ([step = *n == 7 ? 1 : -1] (ZInstrument& engine) {
                GroupTargets::selectOnlyGroup (engine, engine.getCurrentGroupIndex() + step);
            });
            return;
        case 9:
            plugin.getEngine().requestVoiceRelease (true);
            return;
        case 10:
            // Only note buttons that toggle on click play here: on sends a note-on of velocity
            // 100, off sends a note-off, and notes outside 0 to 127 are dropped. Momentary note
            // buttons play from buttonStateChanged instead.
            if (clickingToggles && note >= 0 && note <= 127)
                plugin.getEngine().pushMidi (on ? 0x90 : 0x80, 0, note, on ? 100 : 0, -1);
            return;
        case 11:
            if (player != nullptr)
                openLink (player->getWebsite());
            return;
        default:
            // Every other number is a toggle applied to the groups the button's mask resolves to,
            // using the state read before any menu could open.
            withStructureChange ([&] (ZInstrument& engine) {
                ToggleMapping::applyToggle (engine, GroupTargets::resolve (engine, mask), id, on, toggleable);
            });
            return;
    }
}

void CKVTGUI::buttonStateChanged (juce::Button* button)
{
    // Skipped here are buttons that are not note buttons, toggling note buttons (buttonClicked
    // plays those) and buttons whose state reflectMidi is setting, which it marks with the
    // "reflecting" name.
    if (! isNoteButton (*button) || button->getClickingTogglesState() || button->getName() == reflectingName)
        return;

    const int note = noteOf (*button);
    if (note < 1 || note > 127)
        return;

    // A note-off goes out only after this button sent a note-on. A hover change from over to
    // normal without a press sends nothing, and playNoteButton clears the flag so a release is not
    // repeated.
    const bool wasDown = static_cast<bool> (button->getProperties()[wasDownProperty]);
    if (button->getState() == juce::Button::buttonDown)
        playNoteButton (*button, note, true);
    else if (wasDown)
        playNoteButton (*button, note, false);
}

void CKVTGUI::playNoteButton (juce::Button& button, int note, bool on)
{
    // Status 0x90 with velocity 100 starts the note and 0x80 with velocity 0 ends it, both on
    // channel 0.
    plugin.getEngine().pushMidi (on ? 0x90 : 0x80, 0, note, on ? 100 : 0, -1);

    const auto message = on ? juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100))
                            : juce::MidiMessage::noteOff (1, note, static_cast<juce::uint8> (0));

    // The key shows the note; the keyboard's listener (this editor) does not queue it a second time.
    if (player != nullptr && ! player->getKeyboards().isEmpty())
    {
        // While the flag is set, the keyboard state's calls into handleNoteOn and handleNoteOff
        // return early, so the engine gets the note once; the setter restores the old value when
        // the block ends.
        const juce::ScopedValueSetter<bool> feeding (feedingKeyboard, true);
        player->getKeyboardState().processNextMidiEvent (message);
    }

    // Records whether this button's last message was a note-on, for buttonStateChanged and
    // releaseHeldNotes.
    button.getProperties().set (wasDownProperty, on);
    // Posting defers the reflection to a later message-loop turn, after this state change has
    // finished.
    postNoteButtonMessage (message);
}

void CKVTGUI::releaseHeldNotes()
{
    if (player == nullptr)
        return;

    // Keys held with the mouse let their notes go through the keyboard state (this editor queues them); notes
    // the host holds are left alone.
    for (auto* keyboard : player->getKeyboards())
        keyboard->clearKeyMappings();

    // Only buttons whose last message was a note-on get a note-off, and playNoteButton clears
    // their flag, so a second call sends nothing.
    for (auto* button : player->getButtons())
        if (static_cast<bool> (button->getProperties()[wasDownProperty]))
            playNoteButton (*button, noteOf (*button), false);
}

void CKVTGUI::postNoteButtonMessage (const juce::MidiMessage& m)
{
    postMessage (new CNoteButtonMessage (m));
}

void CKVTGUI::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    // Notes fed by playNoteButton are skipped, as are calls arriving off the message thread.
    if (feedingKeyboard || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // Channels 1 to 16 become the low nibble 0 to 15: channel 3 gives 0x92, which pushMidi
    // receives as 0x90 and channel 2. Velocity 1.0 becomes 127 and 0.5 becomes 63.
    const int status = ((midiChannel - 1) | 0x90) & 0xFF;
    const int velocityByte = static_cast<int> (velocity * 127.0f) & 0xFF;
    plugin.getEngine().pushMidi (status & 0xF0, status & 0x0F, midiNoteNumber, velocityByte, -1);
}

void CKVTGUI::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float)
{
    if (feedingKeyboard || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    const int status = ((midiChannel - 1) | 0x80) & 0xFF;
    plugin.getEngine().pushMidi (status & 0xF0, status & 0x0F, midiNoteNumber, 0, -1);
}

//======================================================================================================================
// Reflection of notes, controllers and pitch bends on the surface.

void CKVTGUI::handleMessage (const juce::Message& message)
{
    // Other messages posted to the editor are ignored.
    if (const auto* note = dynamic_cast<const CNoteButtonMessage*> (&message))
        reflectMidi (note->message);
}

void CKVTGUI::reflectMidi (const juce::MidiMessage& m)
{
    if (player == nullptr || m.getRawDataSize() < 1)
        return;

    const auto* bytes = m.getRawData();
    // The high nibble of the status byte picks the kind, and missing data bytes read as 0.
    const int kind = bytes[0] & 0xF0;
    const int data1 = m.getRawDataSize() > 1 ? bytes[1] : 0;
    const int data2 = m.getRawDataSize() > 2 ? bytes[2] : 0;

    // A note-on of velocity 0 counts as a release, so its buttons go back to normal.
    if (kind == 0x80 || kind == 0x90)
    {
        for (auto* button : player->getButtons())
        {
            if (! isNoteButton (*button) || noteOf (*button) != data1)
                continue;
            // The temporary name makes buttonStateChanged ignore this setState, so reflecting a
            // note never plays it again.
            button->setName (reflectingName);
            button->setState (kind == 0x90 && data2 != 0 ? juce::Button::buttonDown : juce::Button::buttonNormal);
            button->setName ({});
        }
        return;
    }

    // Knobs move without notification, so sliderValueChanged does not write controller or
    // pitch-bend values back to the engine.
    for (auto* knob : player->getKnobs())
    {
        const auto id = ControlBinding::idOf (*knob);
        // A controller value of 0 to 127 maps to 0 to 1, with 64 giving about 0.504. Pitch bend
        // joins both 7-bit bytes: 0x00 and 0x40 give 8192, about 0.5, on the knob with id 9.
        if (kind == 0xB0 && ControlId::controllerNumber (id) == data1)
            knob->setValue (data2 / 127.0, juce::dontSendNotification);
        else if (kind == 0xE0 && id == juce::var (9))
            knob->setValue (static_cast<float> (data2 * 128 + data1) / 16383.0f, juce::dontSendNotification);
    }
}

//======================================================================================================================
// Refresh: controls take the engine's values without notifying anyone, so nothing is written back.

void CKVTGUI::selectFirstGroupIfNoneIsCurrent()
{
    // The check runs first through withEngine, and a structure change starts only when a group
    // must be picked.
    bool wanted = false;
    withEngine ([&wanted] (ZInstrument& engine) { wanted = engine.getCurrentGroup() == nullptr && engine.getNumGroups() > 0; });
    if (wanted)
        withStructureChange ([] (ZInstrument& engine) {
            // The test is repeated inside, so group 0 is selected only if still no group is
            // current when the change runs.
            if (engine.getCurrentGroup() == nullptr && engine.getNumGroups() > 0)
                engine.selectGroup (0);
        });
}

void CKVTGUI::refreshAllControls()
{
    if (player == nullptr)
        return;

    auto& engine = plugin.getEngine();
    for (auto* knob : player->getKnobs())
        ControlBinding::refreshKnob (engine, *knob);

    // A fader is set only when the engine's value differs from its own.
    for (auto* fader : player->getFaders())
        if (const float v = ControlBinding::faderValue (engine, *fader); v != fader->getValue())
            fader->setValue (v, true, false);

    for (auto* combo : player->getCombos())
        ControlBinding::refreshCombo (engine, *combo);

    for (auto* button : player->getButtons())
        ControlBinding::refreshButton (engine, *button);

    refreshLabels (engine);
}

void CKVTGUI::refreshLabels (ZInstrument& engine)
{
    for (auto* label : player->getLabels())
    {
        const auto id = ControlBinding::idOf (*label);
        // Label 1 shows the instrument's name. Label 2 shows the current group's name and keeps
        // its text when no group is current. Label 3 shows the names of all active groups, each
        // followed by a space.
        if (id == juce::var (1))
        {
            label->setText (fromUtf8 (engine.name), juce::dontSendNotification);
        }
        else if (id == juce::var (2))
        {
            if (const auto* group = engine.getCurrentGroup())
                label->setText (fromUtf8 (group->name), juce::dontSendNotification);
        }
        else if (id == juce::var (3))
        {
            juce::String names;
            for (int i = 0; i < engine.getNumGroups(); ++i)
                if (const auto* group = engine.getGroup (i); group != nullptr && engine.isGroupActive (group))
                    names << fromUtf8 (group->name) << " ";
            label->setText (names, juce::dontSendNotification);
        }
    }
}
