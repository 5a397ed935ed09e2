#pragma once

#include <juce_graphics/juce_graphics.h>

// The built-in skin (resources/Skin*.png, compiled in): the pictures a surface uses where the instrument has none of
// its own. Each is decoded once per process and shared; its property set is never written.
namespace PlayerSkin
{
// The surface's background (593 x 242).
juce::Image background();
// An image button's picture: normal state on the left half, pressed on the right (34 x 17).
juce::Image button();
// A fader's thumb (31 x 34).
juce::Image faderThumb();
// A level meter's bar (2 x 14).
juce::Image levelMeter();
// A VU meter's filmstrip: 60 frames of 100 x 100, top to bottom.
juce::Image vuMeter();
} // namespace PlayerSkin
