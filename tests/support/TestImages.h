#pragma once

#include <cstdint>
#include <vector>

#include <juce_graphics/juce_graphics.h>

// A 40 x 20 PNG of one colour, for layouts that carry their own background image.
inline std::vector<std::uint8_t> solidPng (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 40, 20, false);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    const auto* data = static_cast<const std::uint8_t*> (out.getData());
    return { data, data + out.getDataSize() };
}

// Two valid images of the same size with the same pixels.
inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
