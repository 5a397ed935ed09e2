#pragma once

#include <juce_core/juce_core.h>

// The items a player combo box with control id `id` offers, in order (item n has the JUCE item id n); none for an
// id that is no combo id.
juce::StringArray playerComboItems (int id);
