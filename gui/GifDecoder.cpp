/*
 * Decodes the first image of a GIF byte buffer into a juce::Image. findFirstImage walks the
 * header, the global palette and the extension blocks up to the first image descriptor, recording
 * its size, interlacing, local palette and transparent index. decode then joins the LZW data
 * sub-blocks into one buffer, clears the transparent palette entry, allocates the image and runs
 * decodeCodes. decodeCodes turns codes into palette indexes that a PixelWriter places in row or
 * interlace order. Lengths are checked against what remains before bytes are read, and the writer
 * drops pixels once the image is full.
 */
#include "gui/GifDecoder.h"

#include "gui/ImagePixels.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace GifDecoder
{
namespace
{
using Palette = std::array<juce::PixelARGB, 256>;

// Two bytes as a little-endian 16-bit value: 0x40 0x01 gives 320.
int readLittleEndian16 (const std::uint8_t* p) noexcept { return p[0] | (p[1] << 8); }

// What findFirstImage learns about the first image, which decode needs to set up the LZW decoding.
struct FirstImage
{
    int width = 0, height = 0;
    bool interlaced = false;
    // -1 unless a graphic control extension with its transparency flag set comes before the image;
    // otherwise a palette index from 0 to 255.
    int transparent = -1;
    // Starts as the global palette; a local palette overwrites it entry by entry, and entries
    // neither sets stay opaque black.
    Palette palette;
    std::size_t dataStart = 0; // the LZW code size byte
};

// Bit 7 of flags says a colour table follows at pos, and the low three bits give its size. With no
// table it returns true and leaves pos and palette alone. Expects pos <= size so the subtraction
// below cannot wrap.
bool readPalette (const std::uint8_t* d, std::size_t size, std::size_t& pos, int flags, Palette& palette)
{
    if ((flags & 0x80) == 0)
        return true;
    // 2 << n is 2 to the power n + 1: n = 0 gives 2 colours and n = 7 gives 256, so the table
    // never outgrows Palette.
    const auto colours = (std::size_t) (2 << (flags & 7));
    if (size - pos < 3 * colours)
        return false;
    for (std::size_t i = 0; i < colours; ++i, pos += 3)
        palette[i].setARGB (0xff, d[pos], d[pos + 1], d[pos + 2]);
    return true;
}

// Walks the blocks up to the first image descriptor, as JUCE's reader does, skipping any byte that starts no block.
bool findFirstImage (const std::uint8_t* d, std::size_t size, FirstImage& image)
{
    // 13 bytes cover the 6-byte signature, the screen width and height at offsets 6 and 8, and the
    // flags at 10. A zero screen dimension is refused.
    if (d == nullptr || size < 13 || (std::memcmp (d, "GIF87a", 6) != 0 && std::memcmp (d, "GIF89a", 6) != 0)
        || readLittleEndian16 (d + 6) == 0 || readLittleEndian16 (d + 8) == 0)
        return false;

    // Opaque black for every entry, so indexes beyond a short palette, or any index with no
    // palette at all, still give a defined colour.
    for (auto& colour : image.palette)
        colour.setARGB (0xff, 0, 0, 0);
    std::size_t pos = 13;
    if (! readPalette (d, size, pos, d[10], image.palette))
        return false;

    while (pos < size)
    {
        const auto block = d[pos++];
        // The trailer comes before any image descriptor, so there is no image.
        if (block == ';')
            return false;
        if (block == '!')
        {
            if (pos >= size)
                return false;
            const auto label = d[pos++];
            // An extension is a label, then sub-blocks that each carry a length byte, ended by a
            // zero length. Only the first sub-block of a graphic control extension is looked at.
            for (bool first = true;; first = false)
            {
                if (pos >= size)
                    return false;
                const auto length = (std::size_t) d[pos++];
                if (length == 0)
                    break;
                if (size - pos < length)
                    return false;
                // A graphic control extension: flags, delay (2 bytes), transparent colour.
                if (first && label == 0xf9 && length >= 4 && (d[pos] & 1) != 0)
                    image.transparent = d[pos + 3];
                // A later flagged extension overwrites an earlier index, and an unflagged one
                // leaves it unchanged, so the last flagged one before the image wins.
                pos += length;
            }
            continue;
        }
        if (block != ',')
            continue;

        if (size - pos < 9)
            return false;
        // The descriptor's left and top (offsets 0 to 3) are not used; width, height and the flags
        // byte follow.
        image.width = readLittleEndian16 (d + pos + 4);
        image.height = readLittleEndian16 (d + pos + 6);
        const auto flags = d[pos + 8];
        pos += 9;
        // Bit 6 of the descriptor flags marks an interlaced image.
        image.interlaced = (flags & 0x40) != 0;
        if (! readPalette (d, size, pos, flags, image.palette))
            return false;
        // decode reads the LZW minimum code size here, with the data sub-blocks after it.
        image.dataStart = pos;
        return true;
    }
    return false;
}

// Puts palette colours into the image in GIF order: row by row, or in the four passes of an interlaced image.
class PixelWriter
{
public:
    // hasAlpha picks the pixel type that put writes through, matching the format decode allocated.
    PixelWriter (juce::Image& image, const Palette& colours, bool isInterlaced)
        : pixels (image, juce::Image::BitmapData::writeOnly), palette (colours), interlaced (isInterlaced),
          hasAlpha (image.hasAlphaChannel())
    {
    }

    bool isFull() const noexcept { return full; }

    // index must be below 256 to stay inside the palette. While full is false, x and y are inside
    // the image.
    void put (int index)
    {
        if (full)
            return;
        auto* p = pixels.getPixelPointer (x, y);
        if (hasAlpha)
            reinterpret_cast<juce::PixelARGB*> (p)->set (palette[(std::size_t) index]);
        else
            reinterpret_cast<juce::PixelRGB*> (p)->set (palette[(std::size_t) index]);

        if (++x < pixels.width)
            return;
        x = 0;
        if (! interlaced)
        {
            full = ++y >= pixels.height;
            return;
        }
        // Interlaced rows come in four passes: every 8th row from 0, then every 8th from 4, every
        // 4th from 2 and every 2nd from 1. The loop repeats because a pass's start row may itself
        // lie beyond the image. With height 5 the rows run 0, 4, 2, 1, 3, and then y = 5 with pass
        // 3 sets full.
        for (y += step; y >= pixels.height;)
        {
            static constexpr int starts[] = { 4, 2, 1 }, steps[] = { 8, 4, 2 };
            if (pass == 3)
            {
                full = true;
                return;
            }
            y = starts[pass];
            step = steps[pass];
            ++pass;
        }
    }

private:
    juce::Image::BitmapData pixels;
    const Palette& palette;
    const bool interlaced, hasAlpha;
    // step 8 and pass 0 describe the first pass, from row 0.
    int x = 0, y = 0, step = 8, pass = 0;
    bool full = false;
};

// Decodes the LZW codes (least significant bit first) into palette indexes. False at a code that names no entry.
bool decodeCodes (const std::vector<std::uint8_t>& data, int minimumCodeSize, PixelWriter& out)
{
    // GIF codes are at most 12 bits wide, so the table holds at most 4096 entries.
    constexpr int tableSize = 1 << 12;
    // With minimumCodeSize 2, clear is 4, end is 5, the first free entry is 6, and codes start 3
    // bits wide.
    const int clearCode = 1 << minimumCodeSize, endCode = clearCode + 1;
    std::vector<std::uint16_t> prefix (tableSize);
    std::vector<std::uint8_t> suffix (tableSize), stack (tableSize);
    int codeSize = minimumCodeSize + 1, next = clearCode + 2, previous = -1;

    const auto bits = data.size() * 8;
    // Ends when fewer bits than the code width remain, or when the image is full.
    for (std::size_t bit = 0; bit + (std::size_t) codeSize <= bits && ! out.isFull();)
    {
        int code = 0;
        for (int i = 0; i < codeSize; ++i, ++bit)
            code |= ((data[bit >> 3] >> (bit & 7)) & 1) << i;

        if (code == clearCode)
        {
            codeSize = minimumCodeSize + 1;
            next = clearCode + 2;
            previous = -1;
            continue;
        }
        if (code == endCode)
            break;
        // The first code after a clear, or at the start, must be a literal, because there is no
        // previous string to extend.
        if (previous < 0)
        {
            if (code > clearCode)
                return false;
            out.put (code);
            previous = code;
            continue;
        }
        // code == next is the entry about to be made; anything beyond it names nothing yet.
        if (code > next)
            return false;

        // The entry's string, last character first; a code that names the entry being made is the previous
        // string followed by its own first character.
        std::size_t length = 0;
        int c = code == next ? previous : code;
        // Each entry's prefix is a smaller code, so the walk down to a literal ends, and the chain
        // fits in the stack.
        while (c > endCode)
        {
            stack[length++] = suffix[(std::size_t) c];
            c = prefix[(std::size_t) c];
        }
        const auto firstCharacter = (std::uint8_t) c;
        stack[length++] = firstCharacter;
        while (length > 0)
            out.put (stack[--length]);
        if (code == next)
            out.put (firstCharacter);

        // Once 4096 entries exist, no more are added and the width stays at 12 until a clear code.
        if (next < tableSize)
        {
            prefix[(std::size_t) next] = (std::uint16_t) previous;
            suffix[(std::size_t) next] = firstCharacter;
            // The width grows when next reaches 2 to the codeSize: starting from code size 2, at
            // next = 8 codes become 4 bits wide.
            if (++next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = code;
    }
    return true;
}
} // namespace

// Walks only the blocks, decoding nothing, so a caller can check the image size before paying for
// a decode.
bool readSize (const void* data, std::size_t size, int& width, int& height)
{
    FirstImage image;
    if (! findFirstImage (static_cast<const std::uint8_t*> (data), size, image))
        return false;
    width = image.width;
    height = image.height;
    return true;
}

juce::Image decode (const void* data, std::size_t size)
{
    const auto* d = static_cast<const std::uint8_t*> (data);
    FirstImage first;
    // readSize still reports a zero-sized image, but decode refuses one.
    if (! findFirstImage (d, size, first) || first.width == 0 || first.height == 0)
        return {};

    auto pos = first.dataStart;
    // The LZW minimum code size must be 2 to 8, which keeps clearCode at most 256 and so within
    // the palette.
    if (pos >= size || d[pos] < 2 || d[pos] > 8)
        return {};
    const int minimumCodeSize = d[pos++];

    std::vector<std::uint8_t> codes;
    // Joins the data sub-blocks into one buffer. Running off the end before the zero-length
    // terminator refuses the image.
    for (;;)
    {
        if (pos >= size)
            return {};
        const auto length = (std::size_t) d[pos++];
        if (length == 0)
            break;
        if (size - pos < length)
            return {};
        codes.insert (codes.end(), d + pos, d + pos + length);
        pos += length;
    }

    const bool hasAlpha = first.transparent >= 0;
    // The transparent index becomes fully clear, and its presence alone decides between ARGB and
    // RGB.
    if (hasAlpha)
        first.palette[(std::size_t) first.transparent].setARGB (0, 0, 0, 0);

    // Cleared, so pixels that the codes never reach stay zero.
    auto image = ImagePixels::allocate (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, first.width, first.height, true);
    if (! image.isValid())
        return {};
    image.getProperties()->set ("originalImageHadAlpha", hasAlpha);
    {
        // The scope ends the writer's BitmapData before the image is returned.
        PixelWriter writer (image, first.palette, first.interlaced);
        if (! decodeCodes (codes, minimumCodeSize, writer))
            return {};
    }
    return image;
}
} // namespace GifDecoder
