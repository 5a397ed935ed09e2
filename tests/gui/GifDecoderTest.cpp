/*
 * Checks the GIF decoders against files the test writes itself. lzwCodes compresses palette
 * indexes the way a GIF encoder does, and Gif lays out the header, palettes, extensions and one or
 * two image blocks around those codes. rampPalette and pattern supply the colours and pixels.
 * expectPixels then compares each decoded pixel with its index's palette colour, or with fully
 * clear for the transparent index. Cases cover interlacing, transparency, a full code table, a
 * local palette under a larger screen, and data cut off after one pixel.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "gui/GifDecoder.h"
#include "gui/PlayerImageDecoder.h"

namespace
{
// LZW codes of palette indexes, least significant bit first, with the table growing to 12-bit codes and then kept
// full, as a GIF encoder writes them. The code size follows the decoder's, which makes each entry one code later.
std::vector<std::uint8_t> lzwCodes (const std::vector<int>& indexes, int minimumCodeSize)
{
    std::vector<std::uint8_t> bytes;
    std::uint32_t pending = 0;
    int pendingBits = 0;
    // Appends a code at the current bit offset and flushes whole bytes, low bits first: clear code
    // 4 then code 1, both in 3 bits, give 4 | 1 << 3 = 0x0c, the byte
    // DataThatEndsEarlyLeavesTheRestClear writes by hand.
    const auto put = [&] (int code, int size) {
        pending |= (std::uint32_t) code << pendingBits;
        for (pendingBits += size; pendingBits >= 8; pendingBits -= 8, pending >>= 8)
            bytes.push_back ((std::uint8_t) pending);
    };

    // With a minimum code size of 2, the clear code is 4, the end code 5 and the first free entry
    // 6.
    const int clearCode = 1 << minimumCodeSize;
    int codeSize = minimumCodeSize + 1, entries = clearCode + 2, decoderEntries = clearCode + 2;
    bool first = true;
    const auto emit = [&] (int code) {
        put (code, codeSize);
        // The first code after a clear adds no decoder entry; each later code adds one, and when
        // the count reaches 1 << codeSize the width grows, up to 12 bits. With codeSize 3 and 6
        // entries, the second code makes 7 and the third 8, so the fourth code is written in 4
        // bits.
        if (! first && decoderEntries < 4096 && ++decoderEntries == (1 << codeSize) && codeSize < 12)
            ++codeSize;
        first = false;
    };

    // Maps a prefix code and the next index to its table code; single indexes are their own codes,
    // so w can start as the first index, and indexes must not be empty.
    std::map<std::pair<int, int>, int> table;
    put (clearCode, codeSize);
    int w = indexes.front();
    for (std::size_t i = 1; i < indexes.size(); ++i)
    {
        const auto k = indexes[i];
        // Extends the current string for as long as the table holds it, so repeated runs collapse
        // into one code.
        if (const auto found = table.find ({ w, k }); found != table.end())
        {
            w = found->second;
            continue;
        }
        emit (w);
        // At 4096 entries the table stops growing and no clear code is sent, so later codes only
        // reuse existing entries.
        if (entries < 4096)
            table[{ w, k }] = entries++;
        w = k;
    }
    emit (w);
    // The end code follows the last string, and then any partial byte is flushed.
    put (clearCode + 1, codeSize);
    if (pendingBits > 0)
        bytes.push_back ((std::uint8_t) pending);
    return bytes;
}

struct Gif
{
    int width = 1, height = 1;
    int screenWidth = 0, screenHeight = 0; // 0: the image's
    std::vector<juce::uint32> globalPalette, localPalette; // RGB; a power of two of colours
    std::vector<int> indexes; // row by row
    bool interlaced = false;
    int transparent = -1;
    int minimumCodeSize = 8;
    // Writes the same image block twice; ReadsTheFirstImageWithItsOwnPaletteAndSize expects only
    // the first to be read.
    bool secondImage = false;

    static int sizeBits (std::size_t colours)
    {
        int bits = 0;
        // Finds the GIF size field, where 2^(bits + 1) colours must hold them all: 4 colours give
        // 1, 256 give 7, and 2 or fewer give 0.
        while ((std::size_t) (2 << bits) < colours)
            ++bits;
        return bits;
    }

    juce::MemoryBlock bytes() const
    {
        std::vector<std::uint8_t> d { 'G', 'I', 'F', '8', '9', 'a' };
        const auto add16 = [&d] (int v) { d.push_back ((std::uint8_t) v); d.push_back ((std::uint8_t) (v >> 8)); };
        const auto addPalette = [&d] (const std::vector<juce::uint32>& palette) {
            for (auto c : palette)
                d.insert (d.end(), { (std::uint8_t) (c >> 16), (std::uint8_t) (c >> 8), (std::uint8_t) c });
        };
        add16 (screenWidth > 0 ? screenWidth : width);
        add16 (screenHeight > 0 ? screenHeight : height);
        // Packed field: 0x80 marks a global palette and the low bits hold its size; 0 means there
        // is none.
        d.push_back (globalPalette.empty() ? 0 : (std::uint8_t) (0x80 | sizeBits (globalPalette.size())));
        d.insert (d.end(), { 0, 0 });
        addPalette (globalPalette);

        d.insert (d.end(), { '!', 0xfe, 3, 'a', 'b', 'c', 0 }); // a comment
        // A graphic control extension whose flag byte 1 marks the transparent index that follows.
        if (transparent >= 0)
            d.insert (d.end(), { '!', 0xf9, 4, 1, 0, 0, (std::uint8_t) transparent, 0 });

        std::vector<int> ordered;
        // Interlaced rows are written in four passes, starting at rows 0, 4, 2, 1 with steps 8, 8,
        // 4, 2. A height of 5 gives the order 0, 4, 2, 1, 3; with a single row, only pass 0 has
        // anything to write.
        for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
        {
            static constexpr int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
            for (int y = interlaced ? starts[pass] : 0; y < height; y += interlaced ? steps[pass] : 1)
                ordered.insert (ordered.end(), indexes.begin() + y * width, indexes.begin() + (y + 1) * width);
        }
        // Compressed once; a second image repeats the same codes.
        const auto codes = lzwCodes (ordered, minimumCodeSize);
        for (int image = 0; image < (secondImage ? 2 : 1); ++image)
        {
            d.push_back (',');
            add16 (0);
            add16 (0);
            add16 (width);
            add16 (height);
            // 0x40 sets interlacing; 0x80 together with the size bits marks a local palette.
            d.push_back ((std::uint8_t) ((interlaced ? 0x40 : 0) | (localPalette.empty() ? 0 : 0x80 | sizeBits (localPalette.size()))));
            addPalette (localPalette);
            d.push_back ((std::uint8_t) minimumCodeSize);
            // Data sub-blocks of at most 255 bytes, each prefixed with its length: 600 bytes
            // become 255, 255 and 90.
            for (std::size_t i = 0; i < codes.size(); i += 255)
            {
                const auto n = std::min<std::size_t> (255, codes.size() - i);
                d.push_back ((std::uint8_t) n);
                d.insert (d.end(), codes.begin() + (std::ptrdiff_t) i, codes.begin() + (std::ptrdiff_t) (i + n));
            }
            d.push_back (0);
        }
        d.push_back (';');
        return { d.data(), d.size() };
    }
};

std::vector<juce::uint32> rampPalette (int colours)
{
    std::vector<juce::uint32> palette;
    for (int i = 0; i < colours; ++i)
        palette.push_back ((juce::uint32) ((i * 0x010307) & 0xffffff));
    return palette;
}

// Indexes below `colours` in a pattern that repeats often enough for long table entries and rarely enough to fill
// the table.
std::vector<int> pattern (int width, int height, int colours)
{
    std::vector<int> indexes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indexes.push_back ((x * 7 + y * 13 + (x * y) % 5) % colours);
    return indexes;
}

void expectPixels (const juce::Image& image, const Gif& gif)
{
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), gif.width);
    ASSERT_EQ (image.getHeight(), gif.height);
    EXPECT_EQ (image.hasAlphaChannel(), gif.transparent >= 0);
    const auto& palette = gif.localPalette.empty() ? gif.globalPalette : gif.localPalette;
    int wrong = 0;
    for (int y = 0; y < gif.height; ++y)
        for (int x = 0; x < gif.width; ++x)
        {
            const auto index = gif.indexes[(std::size_t) (y * gif.width + x)];
            // The transparent index must decode to 0, fully clear; every other index decodes to
            // its palette colour with full alpha.
            const auto expected = index == gif.transparent ? 0u : 0xff000000u | palette[(std::size_t) index];
            // Counting mismatches gives one failure instead of one per pixel.
            wrong += image.getPixelAt (x, y).getARGB() != expected ? 1 : 0;
        }
    EXPECT_EQ (wrong, 0);
}
} // namespace

TEST (GifDecoder, DecodesWhatAnEncoderWrote)
{
    struct Case { const char* name; int width, height, colours; bool interlaced; int transparent; };
    const Case cases[] = {
        { "one pixel", 1, 1, 4, false, -1 },
        { "two colours", 5, 3, 2, false, -1 },
        { "interlaced", 7, 19, 16, true, -1 },
        { "interlaced, one row", 9, 1, 4, true, -1 },
        { "transparent colour", 12, 10, 8, false, 3 },
        { "table filled to 12-bit codes", 320, 200, 256, false, -1 },
        { "interlaced, full table, transparent", 257, 131, 128, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Gif gif;
        gif.width = c.width;
        gif.height = c.height;
        gif.globalPalette = rampPalette (c.colours);
        gif.indexes = pattern (c.width, c.height, c.colours);
        gif.interlaced = c.interlaced;
        gif.transparent = c.transparent;
        // One bit more than the palette's size field, and never below 2: 2 colours give 2, 16 give
        // 4, 256 give 8.
        gif.minimumCodeSize = std::max (2, Gif::sizeBits ((std::size_t) c.colours) + 1);
        const auto bytes = gif.bytes();
        expectPixels (PlayerImageDecoder::decode (bytes.getData(), bytes.getSize()), gif);
    }
}

TEST (GifDecoder, ReadsTheFirstImageWithItsOwnPaletteAndSize)
{
    Gif gif;
    gif.width = 6;
    gif.height = 4;
    // The logical screen is larger than the image; readSize must still report the image's 6 by 4.
    gif.screenWidth = 50;
    gif.screenHeight = 40;
    gif.globalPalette = rampPalette (4);
    // The local palette differs from the global one, so a decoder that used the global palette
    // would fail expectPixels.
    gif.localPalette = { 0xff0000, 0x00ff00, 0x0000ff, 0xffffff };
    gif.indexes = pattern (6, 4, 4);
    gif.secondImage = true;
    gif.minimumCodeSize = 2;
    const auto bytes = gif.bytes();

    int width = 0, height = 0;
    ASSERT_TRUE (GifDecoder::readSize (bytes.getData(), bytes.getSize(), width, height));
    EXPECT_EQ (width, 6);
    EXPECT_EQ (height, 4);
    expectPixels (GifDecoder::decode (bytes.getData(), bytes.getSize()), gif);
}

TEST (GifDecoder, DataThatEndsEarlyLeavesTheRestClear)
{
    Gif gif;
    gif.width = 4;
    gif.height = 2;
    gif.globalPalette = { 0x102030, 0x405060 };
    gif.indexes = { 1, 1, 1, 1, 1, 1, 1, 1 };
    gif.transparent = 0;
    gif.minimumCodeSize = 2;
    const auto bytes = gif.bytes();
    std::vector<std::uint8_t> d (static_cast<const std::uint8_t*> (bytes.getData()),
                                 static_cast<const std::uint8_t*> (bytes.getData()) + bytes.getSize());
    // The image data becomes the clear code and one pixel (3-bit codes 4 and 1), then the data ends.
    std::size_t codeSizeAt = 0;
    while (d[codeSizeAt] != ',')
        ++codeSizeAt;
    // Skips the separator and the nine bytes of position, size and flags to land on the minimum
    // code size, since no local palette follows.
    codeSizeAt += 10;
    d.resize (codeSizeAt + 1);
    // One sub-block holding 0x0c, then the block terminator and the trailer, with no end code.
    d.insert (d.end(), { 1, 0x0c, 0, ';' });

    const auto image = GifDecoder::decode (d.data(), d.size());
    ASSERT_TRUE (image.isValid());
    // Index 1 decodes as the opaque palette colour 0x405060.
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff405060u);
    // Pixels the data never reached stay fully clear.
    EXPECT_EQ (image.getPixelAt (1, 0).getARGB(), 0u);
    EXPECT_EQ (image.getPixelAt (3, 1).getARGB(), 0u);
}
