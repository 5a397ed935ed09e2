#pragma once

#include <juce_graphics/juce_graphics.h>

// The top-level windows of the X server (any client's), found by their title (WM_NAME).

// Whether a window with this title exists, shown or not.
bool topLevelWindowExists (const juce::String& title);

// The screen bounds of a shown window with this title; empty when there is none.
juce::Rectangle<int> shownTopLevelWindow (const juce::String& title);
