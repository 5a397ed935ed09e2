/*
 * Checks the player's built-in skin pictures. Each embedded PNG's header must declare 8-bit RGBA,
 * and each decoded image must have its expected size. Repeated calls must share the same decoded
 * pixels. Two further tests sample pixels of the button picture and the VU filmstrip to confirm
 * what they show.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gui/PlayerSkin.h"
#include "gui/PlayerSkinData.h"

TEST (PlayerSkin, EveryPictureIsAnRgbaPngOfItsSize)
{
    // Each case pairs an embedded picture's raw bytes with its decoded image, so the header and
    // the decoded size are checked together.
    struct Case { const char* name; const unsigned char* png; std::size_t size; juce::Image image; int width, height; };
    const Case cases[] = {
        { "background", tansySkinBackgroundPng, tansySkinBackgroundPngSize, PlayerSkin::background(), 593, 242 },
        { "button", tansySkinButtonPng, tansySkinButtonPngSize, PlayerSkin::button(), 34, 17 },
        { "fader thumb", tansySkinFaderThumbPng, tansySkinFaderThumbPngSize, PlayerSkin::faderThumb(), 31, 34 },
        { "level meter", tansySkinLevelMeterPng, tansySkinLevelMeterPngSize, PlayerSkin::levelMeter(), 2, 14 },
        { "VU meter", tansySkinVUMeterPng, tansySkinVUMeterPngSize, PlayerSkin::vuMeter(), 100, 6000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The IHDR chunk fills the first 33 bytes: an 8-byte signature, a 4-byte length, a 4-byte
        // type, 13 bytes of data and a 4-byte CRC. A shorter array could not be read at offsets 24
        // and 25.
        ASSERT_GT (c.size, 33u);
        // Offset 12 skips the 8-byte signature and the chunk's 4-byte length, which lands on the
        // chunk type.
        EXPECT_EQ (std::memcmp (c.png + 12, "IHDR", 4), 0);
        EXPECT_EQ (c.png[24], 8);  // bit depth
        EXPECT_EQ (c.png[25], 6);  // colour type: RGBA
        EXPECT_EQ (c.image.getWidth(), c.width);
        EXPECT_EQ (c.image.getHeight(), c.height);
    }
    // Decoded once: every call shares the same pixels.
    EXPECT_EQ (PlayerSkin::vuMeter().getPixelData(), PlayerSkin::vuMeter().getPixelData());
}

TEST (PlayerSkin, TheButtonIsPaleWhenUpAndBrightRedWhenPressed)
{
    const auto picture = PlayerSkin::button();
    // The picture holds both states side by side in its 34 columns: x 3 samples the up half and x
    // 20 the down half.
    const auto up = picture.getPixelAt (3, 8), down = picture.getPixelAt (20, 8);
    EXPECT_LT (up.getAlpha(), 255);
    EXPECT_EQ (down.getAlpha(), 255);
    EXPECT_GT (down.getRed(), 200);
    EXPECT_LT (down.getGreen(), 80);
}

TEST (PlayerSkin, TheVUNeedleMovesFromLeftToRightAcrossTheFrames)
{
    // Between the scale and the pivot, the needle is where a frame is darker than the brightest frame there.
    const auto strip = PlayerSkin::vuMeter();
    // Only rows 50 to 75 of each 100-row frame are scanned, so only those entries of brightest are
    // ever filled.
    const int top = 50, bottom = 76;
    std::vector<float> brightest (100 * 100, 0.0f);
    for (int frame = 0; frame < 60; ++frame)
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 100; ++x)
                brightest[(size_t) (y * 100 + x)] = std::max (brightest[(size_t) (y * 100 + x)],
                                                              strip.getPixelAt (x, frame * 100 + y).getBrightness());

    // Starting at -1 lets frame 0 pass with any centroid of zero or more.
    double previous = -1.0;
    for (int frame = 0; frame < 60; ++frame)
    {
        double moment = 0.0, mass = 0.0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 100; ++x)
            {
                // A pixel's weight is how much darker it is than its brightest over all frames, so
                // the needle's pixels weigh most. The weighted mean of x is where the needle
                // crosses this band.
                const auto weight = brightest[(size_t) (y * 100 + x)] - strip.getPixelAt (x, frame * 100 + y).getBrightness();
                moment += weight * (double) x;
                mass += weight;
            }
        ASSERT_GT (mass, 0.0) << "frame " << frame;
        EXPECT_GT (moment / mass, previous) << "frame " << frame;
        previous = moment / mass;
    }
}
