#pragma once

#include <optional>

#include <juce_core/juce_core.h>

class ZGroup;
class ZInstrument;

// The combo box ids: the items each shows (item n has the JUCE item id n) and the setting that stores the index
// of the chosen item. Ids 100 to 102 are group settings. Message thread.
namespace ComboMapping
{
    // The items of a combo with this id (those the surface gives it); none for an id that has no setting.
    juce::StringArray itemsFor (const juce::var& id);

    // Stores the chosen index in the id's setting (in every target group for group ids; outputBus kept to 0 to
    // 15), then recomputes the engine's parameters where the setting needs it. Unknown ids do nothing.
    void applyIndex (ZInstrument& engine, const juce::Array<ZGroup*>& groups, const juce::var& id, int index);

    // The index to select for the id's setting; nothing when the combo is to be left alone (an unknown id, or a
    // group id without a group).
    std::optional<int> indexFromEngine (const ZInstrument& engine, const ZGroup* group, const juce::var& id);
}
