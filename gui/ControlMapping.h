#pragma once

#include <juce_core/juce_core.h>

class ZGroup;
class ZInstrument;

// The knob and fader ids: which setting each edits, the arithmetic between the control's value (0 to 1) and the
// setting, the knob's double-click value and the recomputation after an edit. Ids 200 to 327 are MIDI controllers
// 0 to 127. Message thread.
namespace ControlMapping
{
    enum class Recompute { nothing, parameters, zones };

    // Writes the id's setting from x into the engine (instrument ids) or into every target group in turn (group
    // ids, each group's zones recomputed before the next is written), or queues the controller's value. Unknown ids
    // and a non-finite x do nothing.
    void applyControlValue (ZInstrument& engine, const juce::Array<ZGroup*>& groups, const juce::var& id, double x);

    // The control value that shows the id's setting: 0 for an unknown id, a controller id, a group id without a
    // group, and a setting that is not a finite number.
    double controlValueFromEngine (const ZInstrument& engine, const ZGroup* group, const juce::var& id);

    // The value a knob returns to when double-clicked, or -1 for none.
    double defaultControlValue (const juce::var& id);

    // What an edit of the id recomputes.
    Recompute recomputeAfter (const juce::var& id);

    // A knob with this id shows its value with a skew of 0.2 (ids 1 and 10).
    bool isSkewed (const juce::var& id);
}
