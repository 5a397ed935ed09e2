/*
 * Connects one GUI control to the engine using two of the control's properties: its id and its
 * group mask. Edits go to the mapping for that kind of control, together with every group that
 * GroupTargets::resolve returns for the mask. Refreshes read from only the first group that
 * GroupTargets::first returns. Controller ids show the engine's last controller value instead of a
 * setting. Every refresh sets the control with dontSendNotification, so it never fires the
 * listeners that call the apply functions.
 */
#include "gui/ControlBinding.h"

#include "engine/ZInstrument.h"
#include "gui/ComboMapping.h"
#include "gui/ControlId.h"
#include "gui/ControlMapping.h"
#include "gui/GroupTargets.h"
#include "gui/ToggleMapping.h"

namespace
{
    // The knob or fader value for an id: its controller's last value for controller ids, else its setting.
    double valueFromEngine (const ZInstrument& engine, const juce::Component& control)
    {
        // Every lookup below depends on this id; a control without property "2" matches no
        // controller and no mapping row.
        const auto id = ControlBinding::idOf (control);
        // The controller value is divided by 127, so a controller at 127 shows 1.0 and one at 64
        // shows about 0.504.
        if (const auto controller = ControlId::controllerNumber (id))
            return engine.getControllerValue (*controller) / 127.0;

        // Only the first target group is shown, even when an edit writes to several; with no
        // group, a group id reads as 0.
        const auto* group = GroupTargets::first (engine, ControlBinding::maskOf (control));
        return ControlMapping::controlValueFromEngine (engine, group, id);
    }
}

namespace ControlBinding
{
    juce::var idOf (const juce::Component& control)
    {
        // A missing property gives a void var, which ControlId::number treats as no number.
        return control.getProperties()["2"];
    }

    juce::String maskOf (const juce::Component& control)
    {
        const auto& properties = control.getProperties();
        // Without property "9" the mask is an empty String, which is then passed to GroupTargets.
        return properties.contains ("9") ? properties["9"].toString() : juce::String();
    }

    void applyValue (ZInstrument& engine, const juce::Component& control, double x)
    {
        // The mask is resolved again on every edit, so the groups written are always the current
        // targets for that mask.
        ControlMapping::applyControlValue (engine, GroupTargets::resolve (engine, maskOf (control)), idOf (control), x);
    }

    void applyComboIndex (ZInstrument& engine, const juce::ComboBox& combo)
    {
        ComboMapping::applyIndex (engine, GroupTargets::resolve (engine, maskOf (combo)), idOf (combo),
                                  combo.getSelectedItemIndex());
    }

    void refreshKnob (const ZInstrument& engine, juce::Slider& knob)
    {
        const auto id = idOf (knob);
        if (ControlMapping::isSkewed (id))
            knob.setSkewFactor (0.2, false);

        // The inverse mapping can leave the 0 to 1 range: a gain setting of 12 gives (12 - 6) / 36
        // + 1 ≈ 1.167, which is clamped to 1.
        knob.setValue (juce::jlimit (0.0, 1.0, valueFromEngine (engine, knob)), juce::dontSendNotification);

        // Controller knobs return here, so their existing double-click setting is left untouched.
        if (ControlId::controllerNumber (id).has_value())
            return;

        const double d = ControlMapping::defaultControlValue (id);
        // A default of -1, for id 11 or any id without a row, turns double-click return off; the
        // 0.0 passed with it is then unused.
        knob.setDoubleClickReturnValue (d >= 0.0, d >= 0.0 ? d : 0.0);
    }

    void refreshCombo (const ZInstrument& engine, juce::ComboBox& combo)
    {
        const auto* group = GroupTargets::first (engine, maskOf (combo));
        // When the mapping reports no index, the combo keeps its current selection.
        if (const auto index = ComboMapping::indexFromEngine (engine, group, idOf (combo)))
            combo.setSelectedItemIndex (*index, juce::dontSendNotification);
    }

    void refreshButton (const ZInstrument& engine, juce::Button& button)
    {
        const auto* group = GroupTargets::first (engine, maskOf (button));
        // When the mapping reports no state, the button keeps its current toggle state.
        if (const auto state = ToggleMapping::stateFromEngine (engine, group, idOf (button)))
            button.setToggleState (*state, juce::dontSendNotification);
    }

    float faderValue (const ZInstrument& engine, const juce::Component& fader)
    {
        // Uses the same value and clamp as a knob, narrowed to float.
        return static_cast<float> (juce::jlimit (0.0, 1.0, valueFromEngine (engine, fader)));
    }
}
