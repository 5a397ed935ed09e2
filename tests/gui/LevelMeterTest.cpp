/*
 * Tests RLevelMeter on solid images. The LevelMeterBar cases set a range and level, paint the
 * meter, and measure the covered run along its middle line against the expected lit length.
 * Further tests cover opacity mode, the range setters, how setPeak turns linear peaks into
 * decibels, and a new meter's defaults and resizing. Levels are reached through bringTo, which
 * lowers a fresh 0 dB meter in 1 dB steps and then sets the exact level.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gui/RLevelMeter.h"
#include "tests/gui/MeterLevels.h"
#include "tests/gui/WidgetTestImages.h"

using namespace WidgetTestImages;

namespace
{
    // imageWidth and imageHeight are source pixels. With twoX the image is double density, so the
    // meter is half that size and lit is in meter pixels.
    struct BarCase
    {
        const char* name;
        int imageWidth, imageHeight;
        bool twoX;
        float minDb, maxDb, level;
        int lit; // rows from the bottom, or columns from the left of a horizontal meter

        friend void PrintTo (const BarCase& c, std::ostream* os) { *os << c.name; }
    };

    class LevelMeterBar : public ::testing::TestWithParam<BarCase> {};
}

TEST_P (LevelMeterBar, CoversThePartOfTheMeterThatTheLevelFills)
{
    const auto& c = GetParam();
    RLevelMeter meter (makeSolid (c.imageWidth, c.imageHeight, juce::Colours::green, c.twoX));
    meter.setMinDb (c.minDb);
    meter.setMaxDb (c.maxDb);
    bringTo (meter, c.level);

    // A double-density image gives a meter half its pixel size each way: 40 x 200 gives 20 x 100.
    const auto s = c.twoX ? 2 : 1;
    ASSERT_EQ (meter.getWidth(), c.imageWidth / s);
    ASSERT_EQ (meter.getHeight(), c.imageHeight / s);

    const auto picture = paint (meter);
    // The image's shape decides orientation: wider than tall means horizontal.
    const auto horizontal = c.imageWidth > c.imageHeight;
    EXPECT_EQ (meter.isHorizontal(), horizontal);

    // Scans across the fill direction through the middle: a column at mid-width for a vertical
    // meter, a row at mid-height for a horizontal one.
    const auto run = coveredRun (picture, ! horizontal, (horizontal ? meter.getHeight() : meter.getWidth()) / 2);
    EXPECT_EQ (run.length, c.lit);

    if (c.lit > 0)
    {
        // A vertical bar grows up from the bottom edge, so its run ends at the last row; a
        // horizontal bar starts at column 0.
        EXPECT_EQ (run.first, horizontal ? 0 : meter.getHeight() - c.lit);
    }
}

// The lit length is the level's fraction of the range times the meter's length, in whole pixels.
// Thus -15 in -30..0 gives 0.5 of 100 = 50; -27 in -60..6 gives 33/66 = 50; -20 in -30..0 gives
// 10/30 of 100 = 33.3, cut to 33. A level above the top, such as 6 dB, fills all 100.
INSTANTIATE_TEST_SUITE_P (Meters, LevelMeterBar, ::testing::Values (
    BarCase { "fullAtTop",             10, 100, false, -30, 0, 0, 100 },
    BarCase { "verticalHalf",          10, 100, false, -30, 0, -15, 50 },
    BarCase { "horizontalHalf",        100, 10, false, -30, 0, -15, 50 },
    BarCase { "emptyAtFloor",          10, 100, false, -30, 0, -30, 0 },
    BarCase { "fullAboveTop",          10, 100, false, -30, 0, 6, 100 },
    BarCase { "widerRangeHalf",        10, 100, false, -60, 6, -27, 50 },
    BarCase { "truncatedToWholeRows",  10, 100, false, -30, 0, -20, 33 },
    BarCase { "doubleDensityHalf",     40, 200, true,  -30, 0, -15, 50 },
    BarCase { "horizontalDoubleHalf",  200, 40, true,  -30, 0, -15, 50 }),
    CaseName());

TEST (LevelMeter, OpacityModeFadesTheWholeImageWithTheLevel)
{
    // Alpha is one minus level over floor, taken by magnitude and clamped at zero. With a -30
    // floor, -15 gives 0.5, 6 gives 1 - 6/30 = 0.8, and -30 or lower gives 0.
    struct OpacityCase { float level; float alpha; };

    // Only the floor counts, by the magnitude of the ratio.
    const OpacityCase cases[] = { { 0.0f, 1.0f }, { -15.0f, 0.5f }, { 6.0f, 0.8f },
                                  { -30.0f, 0.0f }, { -31.0f, 0.0f } };

    for (const auto& c : cases)
    {
        RLevelMeter meter (makeSolid (10, 40, juce::Colours::blue));
        meter.setOpacityMode (true);
        bringTo (meter, c.level);

        const auto picture = paint (meter);

        // Two corners and the centre all carry the same alpha, so the whole image fades rather
        // than a part. The 1.5 tolerance allows for 8-bit rounding of the alpha.
        for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { 9, 39 }, std::pair { 5, 20 } })
            EXPECT_NEAR (picture.getPixelAt (x, y).getAlpha(), c.alpha * 255.0f, 1.5f) << "level " << c.level;
    }
}

// Each case starts from a fresh meter and sets the floor first, so the top is judged against the
// new floor. Per the expected values, a top that is not taken leaves the default 0 dB.
TEST (LevelMeter, RangeSettersTakeTheTopOnlyWhileItLiesAboveTheFloor)
{
    struct RangeCase { float minDb, maxDb; float expectedMin, expectedMax; };

    const RangeCase cases[] = { { -60, 6, -60, 6 }, { -10, -5, -10, -5 }, { 10, 20, 10, 0 }, { 0, 6, 0, 0 } };

    for (const auto& c : cases)
    {
        RLevelMeter meter (makeSolid (2, 14, juce::Colours::white));
        meter.setMinDb (c.minDb);
        meter.setMaxDb (c.maxDb);

        EXPECT_EQ (meter.getMinDb(), c.expectedMin);
        EXPECT_EQ (meter.getMaxDb(), c.expectedMax);
    }
}

TEST (LevelMeter, LevelOnlyRisesAndPeaksConvertToDecibels)
{
    struct PeakCase { float start; float peak; float expected; };

    const PeakCase cases[] = {
        { -20, 1.0f, 0.0f },
        { -20, 0.5f, 20.0f * std::log10 (0.5f) },
        { -20, 2.0f, 20.0f * std::log10 (2.0f) },
        { -3, 0.5f, -3.0f },           // below the level: no change
        { -20, 0.0f, -20.0f },         // -100 dB raises nothing
        { -20, -1.0f, -20.0f },
        { -20, 1.0e-6f, -20.0f },
        { -31, 1.0e-6f, -31.0f },
    };

    for (const auto& c : cases)
    {
        RLevelMeter meter (makeSolid (2, 14, juce::Colours::white));
        bringTo (meter, c.start);
        meter.setPeak (c.peak);

        EXPECT_FLOAT_EQ (meter.getLevel(), c.expected) << "peak " << c.peak << " from " << c.start;
    }
}

// A new meter is full at 0 dB over -30..0, not opaque, and vertical for a 2 x 14 image. setImage
// resizes to the new image but keeps the top-left: a double-density 60 x 20 gives 30 x 10 at (5,
// 6), horizontal.
TEST (LevelMeter, StartsFullAndSizedToItsImageAndKeepsItsPosition)
{
    RLevelMeter meter (makeSolid (2, 14, juce::Colours::white));

    EXPECT_EQ (meter.getLevel(), 0.0f);
    EXPECT_EQ (meter.getMinDb(), -30.0f);
    EXPECT_EQ (meter.getMaxDb(), 0.0f);
    EXPECT_FALSE (meter.isOpaque());
    EXPECT_FALSE (meter.isHorizontal());

    meter.setTopLeftPosition (5, 6);
    meter.setImage (makeSolid (60, 20, juce::Colours::white, true));

    EXPECT_EQ (meter.getBounds(), juce::Rectangle<int> (5, 6, 30, 10));
    EXPECT_TRUE (meter.isHorizontal());
    EXPECT_TRUE (meter.isDoubleDensity());
}
