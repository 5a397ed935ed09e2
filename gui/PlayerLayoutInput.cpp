#include "gui/PlayerLayoutInput.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gui/LayoutXmlScan.h"
#include "gui/PlayerImageDecoder.h"

namespace PlayerLayoutInput
{
namespace
{
int readBigEndian16 (const std::uint8_t* p) noexcept { return (p[0] << 8) | p[1]; }
int readLittleEndian16 (const std::uint8_t* p) noexcept { return p[0] | (p[1] << 8); }

bool readPngSize (const std::uint8_t* d, std::size_t size, int& width, int& height)
{
    static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (size < 24 || std::memcmp (d, signature, 8) != 0 || std::memcmp (d + 12, "IHDR", 4) != 0)
        return false;

    const auto w = juce::ByteOrder::bigEndianInt (d + 16), h = juce::ByteOrder::bigEndianInt (d + 20);
    width = (int) std::min<std::uint32_t> (w, 0x7fffffff);
    height = (int) std::min<std::uint32_t> (h, 0x7fffffff);
    return true;
}

bool readJpegSize (const std::uint8_t* d, std::size_t size, int& width, int& height)
{
    if (size < 4 || d[0] != 0xff || d[1] != 0xd8)
        return false;

    // Walks the marker segments up to the first frame header (SOF0..SOF15 less DHT, JPG and DAC).
    std::size_t pos = 2;
    while (pos + 4 <= size)
    {
        if (d[pos] != 0xff)
            return false;
        const auto marker = d[pos + 1];
        if (marker == 0xff)
        {
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
        {
            pos += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda)
            return false;

        const auto length = (std::size_t) readBigEndian16 (d + pos + 2);
        const bool frameHeader = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frameHeader)
        {
            if (pos + 9 > size)
                return false;
            height = readBigEndian16 (d + pos + 5);
            width = readBigEndian16 (d + pos + 7);
            return true;
        }
        if (length < 2)
            return false;
        pos += 2 + length;
    }
    return false;
}

// Whether every code of an image's LZW data names a table entry that exists when it is read, and each first code
// after a clear is a colour, following the code-size growth of JUCE's decoder. A code beyond the table can link
// JUCE's entries into a cycle, which its decoder follows past the end of its stack.
bool lzwCodesAreValid (const std::vector<std::uint8_t>& data, int minimumCodeSize)
{
    constexpr int maximumCode = 1 << 12;
    const int clearCode = 1 << minimumCodeSize, endCode = clearCode + 1;
    int codeSize = minimumCodeSize + 1, nextCode = clearCode + 2, growAt = 2 * clearCode;
    bool first = true;
    std::size_t bit = 0;

    while (bit + (std::size_t) codeSize <= data.size() * 8)
    {
        int code = 0;
        for (int j = 0; j < codeSize; ++j, ++bit)
            code |= ((data[bit >> 3] >> (bit & 7)) & 1) << j;

        if (code == clearCode)
        {
            codeSize = minimumCodeSize + 1;
            nextCode = clearCode + 2;
            growAt = 2 * clearCode;
            first = true;
            continue;
        }
        if (code == endCode)
            return true;
        if (first)
        {
            if (code > clearCode)
                return false;
            first = false;
            continue;
        }
        if (code > nextCode)
            return false;
        if (nextCode < maximumCode && ++nextCode >= growAt && growAt < maximumCode)
        {
            growAt <<= 1;
            ++codeSize;
        }
    }
    return true;
}

bool readGifSize (const std::uint8_t* d, std::size_t size, int& width, int& height)
{
    if (size < 13 || (std::memcmp (d, "GIF87a", 6) != 0 && std::memcmp (d, "GIF89a", 6) != 0))
        return false;

    // JUCE's reader allocates for the first image descriptor, found the way it walks the blocks.
    std::size_t pos = 13;
    if ((d[10] & 0x80) != 0)
        pos += 3 * (std::size_t) (2 << (d[10] & 7));

    while (pos < size)
    {
        const auto block = d[pos++];
        if (block == ';')
            return false;
        if (block == '!')
        {
            ++pos; // label
            while (pos < size && d[pos] != 0)
                pos += 1 + d[pos];
            ++pos;
            continue;
        }
        if (block != ',')
            continue;
        if (pos + 9 > size)
            return false;
        width = readLittleEndian16 (d + pos + 4);
        height = readLittleEndian16 (d + pos + 6);

        // JUCE's decoder writes past its code tables for LZW code sizes above 12 (valid files use 2 to 8), and
        // reads past its buffer when the image data ends before its terminating empty block.
        const auto flags = d[pos + 8];
        pos += 9;
        if ((flags & 0x80) != 0)
            pos += 3 * (std::size_t) (2 << (flags & 7));
        if (pos >= size || d[pos] < 2 || d[pos] > 8)
            return false;

        const int minimumCodeSize = d[pos];
        std::vector<std::uint8_t> data;
        for (++pos; pos < size; pos += 1 + d[pos])
        {
            if (d[pos] == 0)
                return lzwCodesAreValid (data, minimumCodeSize);
            if (pos + 1 + d[pos] > size)
                return false;
            data.insert (data.end(), d + pos + 1, d + pos + 1 + d[pos]);
        }
        return false;
    }
    return false;
}
} // namespace

juce::String textFromBytes (const char* bytes, std::size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};

    const auto* end = static_cast<const char*> (std::memchr (bytes, 0, size));
    const auto length = end != nullptr ? (std::size_t) (end - bytes) : size;

    // CharPointer_ASCII hands each byte on as its own code point.
    const std::string terminated (bytes, length);
    return juce::String (juce::CharPointer_ASCII (terminated.c_str()));
}

juce::String findUnsafeStructure (const juce::String& text)
{
    LayoutXmlScan::Counts counts;
    return LayoutXmlScan::findUnsafeStructure (text, counts);
}

bool decodeBase64 (const juce::String& text, juce::MemoryBlock& result)
{
    const auto dot = text.indexOfChar ('.');
    if (dot < 0)
        return false;

    const auto count = text.substring (0, dot).trim();
    if (count.isEmpty() || count.length() > 10 || ! count.containsOnly ("0123456789"))
        return false;

    const auto bytes = (std::size_t) count.getLargeIntValue();
    const auto characters = (std::size_t) (text.length() - dot - 1);
    if (bytes == 0 || bytes > maximumEncodedImageBytes || bytes > (characters * 6 + 7) / 8)
        return false;

    return result.fromBase64Encoding (text);
}

bool readImageSize (const void* data, std::size_t size, int& width, int& height)
{
    const auto* d = static_cast<const std::uint8_t*> (data);
    return d != nullptr
        && (readPngSize (d, size, width, height) || readJpegSize (d, size, width, height)
            || readGifSize (d, size, width, height));
}

juce::Image loadImage (const void* data, std::size_t size)
{
    int width = 0, height = 0;
    if (! readImageSize (data, size, width, height)
        || width <= 0 || height <= 0 || width > maximumImageSide || height > maximumImageSide
        || (std::int64_t) width * height > maximumImagePixels)
        return {};

    return PlayerImageDecoder::decode (data, size);
}
} // namespace PlayerLayoutInput
