#pragma once

// Layouts and images that cost the layout reader most for what the checks let through: for each construct the scan
// models, the largest instance it accepts within the instrument file's layout field; for each image format the
// largest image the caps accept, in its slowest form.
#include <functional>
#include <string>

#include <png.h>

#include "engine/InstrumentFileReader.h"
#include "gui/LayoutXmlScan.h"
#include "gui/PlayerImageDecoder.h"
#include "gui/PlayerLayoutInput.h"
#include "tests/gui/PlayerLayoutFixture.h"
#include "tests/gui/ProgressiveJpeg.h"

namespace costly
{
constexpr std::size_t fieldSize = (std::size_t) InstrumentFileReader::layoutBytes;

inline bool accepted (const std::string& layout)
{
    LayoutXmlScan::Counts counts;
    return LayoutXmlScan::findUnsafeStructure (juce::String (juce::CharPointer_ASCII (layout.c_str())), counts).isEmpty();
}

// The layout of the largest n in [1, most] that the scan accepts, its acceptance growing no more once lost.
inline std::string largestAccepted (const std::function<std::string (std::size_t)>& make, std::size_t most)
{
    std::size_t low = 1, high = most;
    while (low < high)
    {
        const auto middle = low + (high - low + 1) / 2;
        if (accepted (make (middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return make (low);
}

inline std::string repeated (const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve (piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// n unknown entities in one value, their names filling the field: each copies the value so far.
inline std::string unknownEntitiesInValue()
{
    return largestAccepted ([] (std::size_t n) {
        const auto name = std::string (fieldSize / n - 3, 'n');
        return "<player><label 8=\"" + repeated ("&" + name + ";", n) + "\"/></player>";
    }, fieldSize / 8);
}

// n known entities in one value, each appending one character.
inline std::string knownEntitiesInValue()
{
    return largestAccepted ([] (std::size_t n) { return "<player><label 8=\"" + repeated ("&amp;", n) + "\"/></player>"; },
                            fieldSize / 8);
}

// n runs of text in one value, each ended by an entity, filling the field.
inline std::string textRunsInValue()
{
    return largestAccepted ([] (std::size_t n) {
        return "<player><label 8=\"" + repeated (std::string (fieldSize / n - 6, 'v') + "&lt;", n) + "\"/></player>";
    }, fieldSize / 8);
}

// The field full of unknown entities in text, which the parser copies once each.
inline std::string unknownEntitiesInText()
{
    return "<player>" + repeated ("&" + std::string (1000, 'n') + ";", (fieldSize - 32) / 1002) + "</player>";
}

// As many CDATA sections as the scan allows, filling the field.
inline std::string cdataSections()
{
    const auto sections = (std::size_t) LayoutXmlScan::maximumElements - 2;
    return "<player>" + repeated ("<![CDATA[" + std::string (fieldSize / sections - 16, 'c') + "]]>", sections) + "</player>";
}

// Comments and white space between the attributes of one tag, filling the field.
inline std::string commentsInATag()
{
    return "<player>" + repeated (" a=\"1\" \t\n<!--" + std::string (200, 'c') + "-->", (fieldSize - 32) / 220) + "</player>";
}

// An end tag without its '>' inside n open elements, the rest of the field after it: the parser looks for the '>'
// through the rest once for each open element.
inline std::string truncatedEndTag()
{
    return largestAccepted ([] (std::size_t n) {
        const auto opening = "<player>" + repeated ("<a>", n - 1) + "</a";
        return opening + std::string (fieldSize - opening.size(), 't');
    }, (std::size_t) LayoutXmlScan::maximumDepth);
}

// The largest image the caps accept, in each format's slowest form.
inline juce::MemoryBlock slowestJpeg()
{
    const int side = 4096;
    const auto base = jpegScans (progressiveJpeg (8, 8));
    return progressiveJpeg (side, side, PlayerImageDecoder::maximumJpegScans - base);
}

// 16-bit linear RGBA: libpng converts every sample to 8-bit sRGB with alpha.
inline juce::MemoryBlock slowestPng()
{
    const int side = 4096;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
    std::vector<png_uint_16> pixels ((std::size_t) side * side * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (png_uint_16) ((i % 16384) * 4 + i / 65536);

    png_alloc_size_t size = 0;
    png_image_write_to_memory (&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    juce::MemoryBlock bytes (size);
    png_image_write_to_memory (&image, bytes.getData(), &size, 0, pixels.data(), 0, nullptr);
    bytes.setSize (size);
    png_image_free (&image);
    return bytes;
}

// One code for each pixel, the table cleared before it grows: the decoder's most work per pixel.
inline juce::MemoryBlock slowestGif()
{
    const int width = 4096, height = 4096;
    std::vector<std::uint8_t> d { 'G', 'I', 'F', '8', '9', 'a', 0, 0x10, 0, 0x10, 0xf7, 0, 0 };
    for (int c = 0; c < 256; ++c)
        d.insert (d.end(), { (std::uint8_t) c, (std::uint8_t) (255 - c), (std::uint8_t) (c * 7) });
    d.insert (d.end(), { ',', 0, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 8 });

    std::vector<std::uint8_t> codes;
    std::uint32_t pending = 0;
    int bits = 0;
    const auto put = [&] (int code) {
        pending |= (std::uint32_t) code << bits;
        for (bits += 9; bits >= 8; bits -= 8, pending >>= 8)
            codes.push_back ((std::uint8_t) pending);
    };
    for (int i = 0; i < width * height; ++i)
    {
        if (i % 254 == 0)
            put (256);
        put (i & 0xff);
    }
    put (257);
    if (bits > 0)
        codes.push_back ((std::uint8_t) pending);
    for (std::size_t i = 0; i < codes.size(); i += 255)
    {
        const auto n = std::min<std::size_t> (255, codes.size() - i);
        d.push_back ((std::uint8_t) n);
        d.insert (d.end(), codes.begin() + (std::ptrdiff_t) i, codes.begin() + (std::ptrdiff_t) (i + n));
    }
    d.insert (d.end(), { 0, ';' });
    return { d.data(), d.size() };
}

// Layout images of one format up to the read's pixel budget, each named by a knob.
inline std::string layoutImages (const juce::MemoryBlock& image, int count)
{
    std::string layout = "<player><images>";
    for (int i = 1; i <= count; ++i)
        layout += imageElement (std::to_string (i), image);
    layout += "</images>";
    for (int i = 1; i <= count; ++i)
        layout += "<knob 1=\"" + std::to_string (i) + "\"/>";
    return layout + "</player>";
}
} // namespace costly
