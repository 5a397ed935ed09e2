#pragma once

#include <cstddef>

#include <juce_graphics/juce_graphics.h>

// Reads the first image of a GIF file into the image that JUCE's GIF reader makes of a valid file (the first image's
// size, its palette, the transparent colour of the graphic control extensions before it, interlacing; RGB, or ARGB
// with a transparent colour), reading only within the data and its own tables. JUCE 7's reader indexes its buffer
// at -2 on every file and trusts codes and palette indexes.
namespace GifDecoder
{
// The first image's width and height; false when the data is no GIF or ends before the image.
bool readSize (const void* data, std::size_t size, int& width, int& height);

// A null image for data that is no GIF or is damaged: no image, a palette or image data cut short, an LZW code size
// outside 2 to 8, or a code that names no table entry. Image data that ends early leaves the rest of the image
// clear.
juce::Image decode (const void* data, std::size_t size);
} // namespace GifDecoder
