#pragma once

#include <optional>

#include <juce_core/juce_core.h>

class ZGroup;
class ZInstrument;

// The button ids that carry a flag: 100 releaseTrigger and 101 disabled of the target groups, 102 whether the
// target groups are active, 200 to 204 the effect switches (distortion, delay, chorus, reverb, convolution).
// Message thread.
namespace ToggleMapping
{
    // Applies a click with the button's toggle state. Ids 200 to 204 act only on buttons that can be toggled and
    // then recompute the engine's parameters. False for ids that carry no flag.
    bool applyToggle (ZInstrument& engine, const juce::Array<ZGroup*>& groups, const juce::var& id, bool on,
                      bool toggleable);

    // The toggle state to show; nothing when the button is to be left alone (no flag id, or a group id without a
    // group).
    std::optional<bool> stateFromEngine (const ZInstrument& engine, const ZGroup* group, const juce::var& id);
}
