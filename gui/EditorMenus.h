#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

class ZInstrument;

// The instrument and group menus. An item's id is its index in the list it was built from, plus 1.
namespace EditorMenus
{
    // The library's instruments: a flat menu when they all lie in one folder, else one sub-menu per folder in the
    // order in which the folders first occur, named after the folder without its extension. In sub-menus an item
    // carries the id of the first path that equals its own ignoring case. The loaded instrument is ticked.
    juce::PopupMenu buildInstrumentMenu (const juce::StringArray& paths,
                                         const std::function<juce::String (const juce::String&)>& nameOf,
                                         const juce::String& currentPath);

    // The engine's groups in list order, the current one ticked.
    juce::PopupMenu buildGroupMenu (const ZInstrument& engine);
}
