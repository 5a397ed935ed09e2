#pragma once

#include <string>

#include <juce_graphics/juce_graphics.h>

// Layouts that cost a read much memory within what the layout checks accept.

// About bytes of layout in long attribute values: the parse copies every value, so reading it takes about twice
// its size beyond the copies of its text.
inline std::string memoryHungryLayout (std::size_t bytes)
{
    std::string layout = "<player width=\"400\" height=\"200\">";
    const std::string value (1000, 'v');
    while (layout.size() + 13000 < bytes)
    {
        layout += "<label";
        for (int a = 0; a < 12; ++a)
            layout += " a" + std::to_string (a) + "=\"" + value + "\"";
        layout += "/>";
    }
    return layout + "</player>";
}

// Two layout images with the same encoded bytes, each shown by a knob.
inline std::string twoImagesLayout (const juce::MemoryBlock& encoded)
{
    const auto text = encoded.toBase64Encoding().toStdString();
    return "<player width=\"400\" height=\"200\"><images><1>" + text + "</1><2>" + text
         + "</2></images><knob 1=\"1\"/><knob 1=\"2\" x=\"60\"/></player>";
}

// A 4096 x 4096 JPEG of one colour: 64 MB of pixels once decoded.
inline juce::MemoryBlock largeJpeg()
{
    juce::Image image (juce::Image::RGB, 4096, 4096, false);
    image.clear (image.getBounds(), juce::Colours::olive);
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (image, jpeg);
    return jpeg.getMemoryBlock();
}
