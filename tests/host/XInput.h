#pragma once

#include <juce_graphics/juce_graphics.h>

// Moves the X server's pointer, presses its first button and taps the Escape key as a user would (XTest); safe to
// call from any thread. False when there is no display or no XTest.
bool movePointerTo (juce::Point<int> screenPosition);
bool pressPointer (bool down);
bool tapEscapeKey();
