/*
 * Applies limits to layout input before the costly steps run. readImageSize takes the declared
 * dimensions from a PNG's IHDR chunk, the first JPEG frame header or GifDecoder. loadImage hands
 * data to PlayerImageDecoder only when those dimensions fit maximumImageSide and
 * maximumImagePixels. decodeBase64 checks the declared byte count against its cap and against the
 * characters present before JUCE decodes anything.
 */
#include "gui/PlayerLayoutInput.h"

#include <algorithm>
#include <cstring>

#include "gui/GifDecoder.h"
#include "gui/LayoutXmlScan.h"
#include "gui/PlayerImageDecoder.h"

namespace PlayerLayoutInput
{
namespace
{
// Yields 0..65535; p must have two readable bytes.
int readBigEndian16 (const std::uint8_t* p) noexcept { return (p[0] << 8) | p[1]; }

bool readPngSize (const std::uint8_t* d, std::size_t size, int& width, int& height)
{
    static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    // Twenty-four bytes cover the signature, the chunk length, the chunk type and both dimension
    // fields at bytes 16 to 23.
    if (size < 24 || std::memcmp (d, signature, 8) != 0 || std::memcmp (d + 12, "IHDR", 4) != 0)
        return false;

    const auto w = juce::ByteOrder::bigEndianInt (d + 16), h = juce::ByteOrder::bigEndianInt (d + 20);
    // Clamping keeps a huge declared value positive, so it fails the side cap instead of wrapping
    // negative.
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
    // Each step needs the marker and its two-byte length inside the data.
    while (pos + 4 <= size)
    {
        if (d[pos] != 0xff)
            return false;
        const auto marker = d[pos + 1];
        if (marker == 0xff)
        {
            // A repeated 0xff is a fill byte, so the walk moves on by one.
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
        {
            // These markers carry no length field.
            pos += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda)
            return false;

        // The length counts its own two bytes, so a segment takes 2 + length bytes; a length below
        // 2 is refused.
        const auto length = (std::size_t) readBigEndian16 (d + pos + 2);
        const bool frameHeader = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frameHeader)
        {
            if (pos + 9 > size)
                return false;
            // Height sits at pos+5 and width at pos+7, after the precision byte. For example, FF
            // C0 00 11 08 01 E0 02 80 gives height 480 and width 640.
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

} // namespace

juce::String textFromBytes (const char* bytes, std::size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};

    const auto* end = static_cast<const char*> (std::memchr (bytes, 0, size));
    // For example, "ab\0c" with size 4 yields "ab".
    const auto length = end != nullptr ? (std::size_t) (end - bytes) : size;

    // CharPointer_ASCII hands each byte on as its own code point.
    const std::string terminated (bytes, length);
    return juce::String (juce::CharPointer_ASCII (terminated.c_str()));
}

juce::String findUnsafeStructure (const juce::String& text)
{
    // The counts are dropped; only the reason matters here.
    LayoutXmlScan::Counts counts;
    return LayoutXmlScan::findUnsafeStructure (text, counts);
}

bool decodeBase64 (const juce::String& text, juce::MemoryBlock& result)
{
    const auto dot = text.indexOfChar ('.');
    if (dot < 0)
        return false;

    const auto count = text.substring (0, dot).trim();
    // At most ten digits, so getLargeIntValue cannot overflow.
    if (count.isEmpty() || count.length() > 10 || ! count.containsOnly ("0123456789"))
        return false;

    const auto bytes = (std::size_t) count.getLargeIntValue();
    const auto characters = (std::size_t) (text.length() - dot - 1);
    // Each character carries six bits, rounded up. For example, 4 characters hold (24+7)/8 = 3
    // bytes, so a count of 4 is refused.
    if (bytes == 0 || bytes > maximumEncodedImageBytes || bytes > (characters * 6 + 7) / 8)
        return false;

    // The whole text, count included, goes to JUCE, which reads the count itself.
    return result.fromBase64Encoding (text);
}

bool readImageSize (const void* data, std::size_t size, int& width, int& height)
{
    const auto* d = static_cast<const std::uint8_t*> (data);
    // Each reader checks its own signature, so at most one can match.
    return d != nullptr
        && (readPngSize (d, size, width, height) || readJpegSize (d, size, width, height)
            || GifDecoder::readSize (d, size, width, height));
}

juce::Image loadImage (const void* data, std::size_t size, const std::function<bool()>& shouldStop)
{
    int width = 0, height = 0;
    if (! readImageSize (data, size, width, height)
        || width <= 0 || height <= 0 || width > maximumImageSide || height > maximumImageSide
        || (std::int64_t) width * height > maximumImagePixels)
        return {};

    return PlayerImageDecoder::decode (data, size, shouldStop);
}
} // namespace PlayerLayoutInput
