#pragma once

#include <juce_graphics/juce_graphics.h>

// Moves the X server's pointer and presses its first button as a user would (XTest); safe to call from any
// thread. False when there is no display or no XTest.
bool movePointerTo (juce::Point<int> screenPosition);
bool pressPointer (bool down);
