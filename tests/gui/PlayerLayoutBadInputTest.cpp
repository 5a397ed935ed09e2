/*
 * Feeds malformed, oversized and hostile input to the layout loader and checks that it reports an
 * error or falls back to a default instead of failing. Helpers in the anonymous namespace build
 * byte streams: PNGs whose header is rewritten with a matching checksum, hand-written JPEG and GIF
 * headers, images with scrambled data, and deeply nested XML. PlayerLayoutInput's decodeBase64,
 * readImageSize and loadImage are tested directly. Whole layouts are then built through
 * BuiltSurface, where each case runs its own check and the surface is then painted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "gui/CKnob.h"
#include "gui/PlayerLayoutInput.h"
#include "gui/RVUMeter.h"
#include "tests/gui/PlayerLayoutFixture.h"

namespace
{
// Stores v most significant byte first, the order PNG header fields use; d must have room for four
// bytes.
void writeBigEndian (std::uint8_t* d, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[i] = (std::uint8_t) (v >> (24 - 8 * i));
}

// Bitwise CRC-32 over size bytes: the register starts at all ones, each byte is xored in and
// shifted out one bit at a time, and the result is inverted, giving the checksum PNG stores after
// each chunk.
std::uint32_t crc32 (const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid small PNG whose header claims width x height, with the header's checksum made to match.
juce::MemoryBlock pngClaiming (std::uint32_t width, std::uint32_t height)
{
    // Starts from a real 2 x 2 image, so only the header lies about the size and the pixel data
    // still holds just four pixels.
    auto bytes = pngBytes (solidImage (2, 2, juce::Colours::red));
    auto* d = static_cast<std::uint8_t*> (bytes.getData());
    // After the 8-byte signature come the first chunk's length at offset 8 and type at 12, so its
    // width and height fields sit at 16 and 20.
    writeBigEndian (d + 16, width);
    writeBigEndian (d + 20, height);
    // The checksum covers the 4-byte chunk type plus 13 bytes of header data, 17 bytes from offset
    // 12, and is stored right after them at 29; without it a decoder could reject the file on its
    // checksum before acting on the claimed size.
    writeBigEndian (d + 29, crc32 (d + 12, 17));
    return bytes;
}

juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    // Each listed value becomes one byte of the block, in the order given.
    for (auto v : values)
        block.append (&v, 1);
    return block;
}

// The first frame header of a baseline JPEG, claiming 60000 x 60000.
juce::MemoryBlock hugeJpegHeader()
{
    return bytesOf ({ 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x04, 0x00, 0x00, 0xff, 0xc0, 0x00, 0x11, 0x08, 0xea, 0x60, 0xea,
                      0x60, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xd9 });
}

// A GIF whose logical screen is 1 x 1 but whose first image, after an extension block, claims 65535 x 65535.
juce::MemoryBlock hugeGifImage()
{
    return bytesOf ({ 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, '!', 0xf9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0,
                      0xff, 0xff, 0xff, 0xff, 0, 2, 2, 0x44, 0x01, 0, ';' });
}

// A valid image of the given format whose bytes after the first 64 are overwritten: the header still reads.
juce::MemoryBlock corrupted (juce::ImageFileFormat& format)
{
    juce::Image image (juce::Image::RGB, 64, 64, false);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 4), (juce::uint8) (y * 4), (juce::uint8) (x ^ y)));
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    auto bytes = out.getMemoryBlock();
    // Every third byte from offset 64 is flipped, and the loop stops while more than 8 bytes
    // remain, so the header and the file's last bytes stay as written and only the data between
    // them is damaged.
    for (std::size_t i = 64; i + 8 < bytes.getSize(); i += 3)
        bytes[i] = (char) (bytes[i] ^ 0x5a);
    return bytes;
}

// A 3 x 2 GIF with four colours whose image data is the given LZW code size and one block of codes.
juce::MemoryBlock gifWithCodes (int codeSize, std::initializer_list<int> codes = { 0, 1, 4, 0, 0, 0x40, 0, 0x80, 0x80 })
{
    // The last two bytes here are the LZW minimum code size and the length of the single data
    // sub-block, taken from codeSize and the number of codes.
    auto gif = bytesOf ({ 'G', 'I', 'F', '8', '7', 'a', 3, 0, 2, 0, 0x81, 0, 0, 0xcc, 0x33, 0, 0xcc, 0x33, 0x33, 0,
                          0xcc, 0x66, 0, 0, 0, ',', 0, 0, 0, 0, 3, 0, 2, 0, 0, codeSize, (int) codes.size() });
    gif.append (bytesOf (codes).getData(), codes.size());
    // A zero-length sub-block ends the image data and ';' ends the file.
    gif.append (bytesOf ({ 0, ';' }).getData(), 2);
    return gif;
}

// Wraps depth levels of <a> inside <player>; depth 2 gives <player><a><a></a></a></player>.
std::string nested (int depth)
{
    std::string text = "<player>";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</player>";
}
} // namespace

TEST (PlayerLayoutInput, Base64CountsAreCheckedAgainstTheirText)
{
    juce::MemoryBlock source ("abcdef", 6);
    const auto good = source.toBase64Encoding();

    struct Case { juce::String text; bool decodes; };
    // Text is JUCE's "count.characters" form. "3.AAAA" decodes but "4.AAAA" does not: four
    // characters carry 4 x 6 = 24 bits, room for 3 bytes, so a count of 4 outruns its text. A
    // leading space before the count is accepted, while a plus sign, a zero or negative count, a
    // count too large for its text and a missing dot are refused.
    const Case cases[] = {
        { good, true },
        { "-1.AAAA", false },
        { "99999999999.A", false },
        { "1999999999." + good.fromFirstOccurrenceOf (".", false, false), false },
        { "5.", false },
        { "0.AAAA", false },
        { "3.AAAA", true },
        { "4.AAAA", false },
        { " 3.AAAA", true },
        { "+3.AAAA", false },
        { "no dot", false },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock decoded;
        EXPECT_EQ (PlayerLayoutInput::decodeBase64 (c.text, decoded), c.decodes) << c.text;
        if (c.decodes)
        {
            // No accepted text may yield more than the six source bytes; "3.AAAA" yields 3.
            EXPECT_LE (decoded.getSize(), 6u);
        }
    }
    juce::MemoryBlock decoded;
    // The untouched encoding must round-trip to exactly the source bytes.
    ASSERT_TRUE (PlayerLayoutInput::decodeBase64 (good, decoded));
    EXPECT_EQ (decoded, source);
}

TEST (PlayerLayoutInput, ImageSizesAreReadFromHeadersAndCapped)
{
    struct Case { const char* name; juce::MemoryBlock bytes; int width, height; bool loads; };
    // readImageSize must return the size the header claims even for files loadImage refuses. The
    // claiming PNGs hold only 2 x 2 pixels of data, so loading must fail whatever they claim. The
    // last GIF case, a code naming the entry being made, must load, while one naming an entry
    // further ahead (in the damaged list below) must not.
    const Case cases[] = {
        { "small PNG", pngBytes (solidImage (3, 5, juce::Colours::red)), 3, 5, true },
        { "PNG claiming 1e6 x 1e6", pngClaiming (1000000, 1000000), 1000000, 1000000, false },
        { "PNG claiming 8193 x 1", pngClaiming (8193, 1), 8193, 1, false },
        { "PNG claiming 5000 x 5000", pngClaiming (5000, 5000), 5000, 5000, false },
        { "JPEG claiming 60000 x 60000", hugeJpegHeader(), 60000, 60000, false },
        { "GIF image claiming 65535 x 65535", hugeGifImage(), 65535, 65535, false },
        { "small GIF", gifWithCodes (8), 3, 2, true },
        { "GIF naming the entry being made", gifWithCodes (2, { 0x84, 0x0b }), 3, 2, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int w = 0, h = 0;
        // ASSERT stops this case when the header does not read, so the size comparisons never run
        // on stale values.
        ASSERT_TRUE (PlayerLayoutInput::readImageSize (c.bytes.getData(), c.bytes.getSize(), w, h));
        EXPECT_EQ (w, c.width);
        EXPECT_EQ (h, c.height);
        EXPECT_EQ (PlayerLayoutInput::loadImage (c.bytes.getData(), c.bytes.getSize()).isValid(), c.loads);
    }

    int w = 0, h = 0;
    // An empty block and three headers cut off after their first bytes: neither function may
    // report a size or an image for any of them.
    for (const auto& junk : { juce::MemoryBlock(), juce::MemoryBlock ("GIF89a", 6), bytesOf ({ 0xff, 0xd8, 0xff }),
                              bytesOf ({ 0x89, 'P', 'N', 'G' }) })
    {
        EXPECT_FALSE (PlayerLayoutInput::readImageSize (junk.getData(), junk.getSize(), w, h));
        EXPECT_FALSE (PlayerLayoutInput::loadImage (junk.getData(), junk.getSize()).isValid());
    }
    // GIFs whose size reads but whose image data is damaged.
    for (const auto& damaged : { gifWithCodes (13), gifWithCodes (211), gifWithCodes (1),
                                 [] { auto gif = gifWithCodes (8); gif.setSize (40); return gif; }(),
                                 // With code size 2 (clear 4, end 5): clear, 0, then 7 before entry 7 exists, end.
                                 gifWithCodes (2, { 0xc4, 0x0b }) })
        EXPECT_FALSE (PlayerLayoutInput::loadImage (damaged.getData(), damaged.getSize()).isValid());
}

TEST (PlayerLayoutInput, PngAndJpegDecodeToTheirPixels)
{
    const auto source = solidImage (6, 4, juce::Colour (0xff3080c0));
    juce::JPEGImageFormat jpeg;
    // Top quality keeps the JPEG's loss within the tolerance of 4 per channel checked below.
    jpeg.setQuality (1.0f);
    juce::MemoryOutputStream jpegBytes;
    jpeg.writeImageToStream (source, jpegBytes);

    // Half-transparent red, so the loader must keep alpha rather than make the pixel opaque.
    const auto png = pngBytes (solidImage (6, 4, juce::Colour (0x80ff0000)));
    const auto fromPng = PlayerLayoutInput::loadImage (png.getData(), png.getSize());
    ASSERT_EQ (fromPng.getBounds(), juce::Rectangle<int> (0, 0, 6, 4));
    // A valid PNG reads as JUCE's own decoder reads it.
    EXPECT_EQ (fromPng.getPixelAt (5, 3), juce::ImageFileFormat::loadFrom (png.getData(), png.getSize()).getPixelAt (5, 3));
    EXPECT_EQ (fromPng.getPixelAt (5, 3).getAlpha(), 0x80);

    const auto fromJpeg = PlayerLayoutInput::loadImage (jpegBytes.getData(), jpegBytes.getDataSize());
    ASSERT_EQ (fromJpeg.getBounds(), juce::Rectangle<int> (0, 0, 6, 4));
    // An interior pixel of the 6 x 4 image.
    const auto pixel = fromJpeg.getPixelAt (2, 2);
    EXPECT_NEAR (pixel.getRed(), 0x30, 4);
    EXPECT_NEAR (pixel.getGreen(), 0x80, 4);
    EXPECT_NEAR (pixel.getBlue(), 0xc0, 4);
}

TEST (PlayerLayout, BadLayoutsGiveAnErrorOrASafeDefault)
{
    // Wraps one base64 image element in an images block; withText below puts raw text in instead,
    // so malformed base64 can be fed.
    const auto image = [] (const std::string& key, const juce::MemoryBlock& bytes) {
        return "<images>" + imageElement (key, bytes) + "</images>";
    };
    const auto withText = [] (const std::string& key, const std::string& text) {
        return "<images><" + key + ">" + text + "</" + key + "></images>";
    };
    // Ten labels more than the control cap, so the build has to stop adding controls.
    std::string manyLabels = "<player>";
    for (int i = 0; i < CPlayerGUI::maximumControls + 10; ++i)
        manyLabels += "<label/>";
    manyLabels += "</player>";

    struct Case
    {
        const char* name;
        std::string layout;
        juce::MemoryBlock background;
        std::function<void (BuiltSurface&)> check;
    };
    // Each layout using this check names key 1 with meter 1="1", so the image would be kept had it
    // decoded; an empty list shows the bad input was dropped.
    const auto noImages = [] (BuiltSurface& s) { EXPECT_TRUE (s.gui.getImages().isEmpty()); };
    // A rejected layout gives exactly one report, no controls and the default 600 x 250 surface.
    const auto formatError = [] (BuiltSurface& s) {
        ASSERT_EQ (s.errorTitles.size(), 1);
        EXPECT_EQ (s.errorTitles[0], "Layout XML Format Error");
        EXPECT_EQ (s.numControls(), 0);
        EXPECT_EQ (s.gui.getBounds(), juce::Rectangle<int> (0, 0, 600, 250));
    };
    const auto size = [] (int w, int h) {
        return [w, h] (BuiltSurface& s) { EXPECT_EQ (s.gui.getBounds(), juce::Rectangle<int> (0, 0, w, h)); };
    };

    // Sizes are clamped: a negative surface falls back to 600 x 250, an oversized one stops at
    // 8192 x 8192, control positions and widths stop at plus or minus 16384 and a negative height
    // becomes 0.
    const Case cases[] = {
        { "negative base64 count", "<player>" + withText ("1", "-1.AAAA") + "<meter 1=\"1\"/></player>", {}, noImages },
        { "huge base64 count", "<player>" + withText ("1", "99999999999.A") + "<meter 1=\"1\"/></player>", {}, noImages },
        { "base64 count without text", "<player>" + withText ("1", "5.") + "<meter 1=\"1\"/></player>", {}, noImages },
        { "base64 count beyond its text", "<player>" + withText ("1", "1000.AAAA") + "<meter 1=\"1\"/></player>", {}, noImages },
        { "layout image claiming 1e6 x 1e6", "<player>" + image ("1", pngClaiming (1000000, 1000000)) + "<meter 1=\"1\"/></player>", {}, noImages },
        { "layout GIF claiming 65535 x 65535", "<player>" + image ("1", hugeGifImage()) + "<meter 1=\"1\"/></player>", {}, noImages },
        { "background claiming 1e6 x 1e6", "<player/>", pngClaiming (1000000, 1000000),
          [] (BuiltSurface& s) { EXPECT_FALSE (s.gui.getBackgroundImage().isValid()); } },
        { "background PNG with corrupt data", "<player/>", [] { juce::PNGImageFormat png; return corrupted (png); }(),
          [] (BuiltSurface& s) { EXPECT_FALSE (s.gui.getBackgroundImage().isValid()); } },
        { "layout JPEG with corrupt data", "<player>" + image ("1", [] { juce::JPEGImageFormat jpeg; return corrupted (jpeg); }())
                                               + "<meter 1=\"1\"/></player>", {}, [] (BuiltSurface&) {} },
        { "background that is no image", "<player/>", juce::MemoryBlock ("\x89PNG", 4),
          [] (BuiltSurface& s) { EXPECT_FALSE (s.gui.getBackgroundImage().isValid()); } },
        { "deep nesting", nested (100000), {}, formatError },
        { "processing instruction before text", "<player><knob/><?x?>text<knob/></player>", {}, formatError },
        { "entity loop", "<!DOCTYPE p [<!ENTITY b \"&b;\">]><player a=\"&b;\"/>", {}, formatError },
        { "negative surface size", R"(<player width="-5" height="0"/>)", {}, size (600, 250) },
        { "huge surface size", R"(<player width="100000" height="2147483647"/>)", {}, size (8192, 8192) },
        { "extreme control bounds", R"(<player><label x="2147483647" y="-2147483648" width="2147483647" height="-7"/></player>)", {},
          [] (BuiltSurface& s) { EXPECT_EQ (s.child (0).getBounds(), juce::Rectangle<int> (16384, -16384, 16384, 0)); } },
        { "knob naming no image, with frames", R"(<player><knob 1="4" 11="3"/></player>)", {},
          [] (BuiltSurface& s) {
              // Key 4 has no image, yet the knob is still a CKnob at the default 50 x 50 size.
              auto* knob = dynamic_cast<CKnob*> (s.gui.getKnobs()[0]);
              ASSERT_NE (knob, nullptr);
              EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (0, 0, 50, 50));
              // The knob's centre shows the grey that the surface paints when no background or
              // accent is given.
              EXPECT_EQ (snapshot (s.gui).getPixelAt (25, 25), juce::Colour (0xffd3d3d3));
          } },
        { "VU image wider than tall", "<player>" + image ("2", pngBytes (solidImage (100, 20, juce::Colours::red)))
                                          + R"(<vu 1="2" 11="500"/></player>)", {},
          [] (BuiltSurface& s) { EXPECT_GE (dynamic_cast<RVUMeter&> (s.child (0)).getNumFrames(), 1); } },
        { "zero-width dB range", R"(<player><meter 4="0,0"/><meter 4="abc"/><vu 4=",-10" 3="1"/></player>)", {},
          [] (BuiltSurface& s) { EXPECT_EQ (s.gui.getMeters().size(), 3); } },
        { "reversed and empty keyboard ranges", R"(<player><keyboard 4="95,36"/><keyboard 4="61,61"/><keyboard 4="-5,300"/></player>)", {},
          [] (BuiltSurface& s) {
              // Reversed, zero-width and out-of-range spans must each still leave start no later
              // than end and a finite key width.
              for (auto* k : s.gui.getKeyboards())
              {
                  EXPECT_LE (k->getRangeStart(), k->getRangeEnd());
                  EXPECT_TRUE (std::isfinite (k->getKeyWidth()));
              }
          } },
        { "fader thumb as long as its fader", R"(<player><fader height="34"/><fader height="10" 3="1" width="5"/></player>)", {},
          [] (BuiltSurface& s) { EXPECT_EQ (s.gui.getFaders().size(), 2); } },
        { "font height not a number", R"(<player><label 7="nan"/><label 7="inf"/></player>)", {},
          [] (BuiltSurface& s) {
              // Both "nan" and "inf" fall back to the default height of 12.
              for (auto* label : s.gui.getLabels())
                  EXPECT_EQ (label->getFont().getHeight(), 12.0f);
          } },
        { "too many controls", manyLabels, {},
          [] (BuiltSurface& s) { EXPECT_EQ (s.numControls(), CPlayerGUI::maximumControls); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Building happens in the constructor, so a case that failed while building would fail
        // here before its check runs.
        BuiltSurface s (c.layout, c.background);
        c.check (s);
        // Every case is also painted, so a surface that builds but cannot paint at its clamped
        // size still fails.
        const auto painted = snapshot (s.gui);
        EXPECT_EQ (painted.getWidth(), s.gui.getWidth());
    }
}
