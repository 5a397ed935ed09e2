#pragma once

#include <juce_graphics/juce_graphics.h>

// The pixels that the X server shows in a rectangle of the screen (everything drawn there by any client, so
// also a plug-in's own window inside the host's); a null image when there is no display.
juce::Image grabScreen (juce::Rectangle<int> area);
