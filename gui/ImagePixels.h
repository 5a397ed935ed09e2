#pragma once

#include <juce_graphics/juce_graphics.h>

// Images whose pixel memory is checked. JUCE's software image allocates its pixels without failing loudly: when the
// memory cannot be had it keeps a null buffer, and whatever draws or decodes into the image then writes through it.
namespace ImagePixels
{
// An image of that format and size, zeroed when asked; a null image when its pixels cannot be had.
juce::Image allocate (juce::Image::PixelFormat format, int width, int height, bool clear) noexcept;
} // namespace ImagePixels
