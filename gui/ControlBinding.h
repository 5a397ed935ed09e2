#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZInstrument;

// Binds one control of the player surface to the engine through its properties: "2" the control id, "9" the group
// mask. Edits write the engine; refreshes set the control without notifying its listeners, so a refresh never
// writes a value back, also where a control cannot show the setting exactly. Message thread.
namespace ControlBinding
{
    juce::var idOf (const juce::Component& control);
    juce::String maskOf (const juce::Component& control);

    // Edits: a knob or fader moved to x, a combo's chosen index.
    void applyValue (ZInstrument& engine, const juce::Component& control, double x);
    void applyComboIndex (ZInstrument& engine, const juce::ComboBox& combo);

    // Refreshes. A knob shows its setting or its controller's last value; a controller knob keeps its
    // double-click setting, others get theirs from the id. A combo or button whose id carries no setting is
    // left alone.
    void refreshKnob (const ZInstrument& engine, juce::Slider& knob);
    void refreshCombo (const ZInstrument& engine, juce::ComboBox& combo);
    void refreshButton (const ZInstrument& engine, juce::Button& button);

    // The value a fader shows: its setting, or its controller's last value, kept to 0 to 1.
    float faderValue (const ZInstrument& engine, const juce::Component& fader);
}
