/*
 * Checks that RVUMeter picks and draws the filmstrip frame that matches its level. A parameterised
 * suite varies strip size, double density, an explicit frame count and the level. It then compares
 * the frame count, bounds and chosen frame, plus the painted centre colour, whose red channel
 * names the frame drawn. A last test checks the default range and the starting frame.
 */
#include <gtest/gtest.h>

#include "gui/RVUMeter.h"
#include "tests/gui/MeterLevels.h"
#include "tests/gui/WidgetTestImages.h"

using namespace WidgetTestImages;

namespace
{
    struct FrameCase
    {
        const char* name;
        int imageWidth, imageHeight, framesInImage;
        bool twoX;
        int frameCount; // given to setNumFrames; 0 for none
        float level;
        int expectedFrames, expectedWidth, expectedHeight, expectedFrame;

        friend void PrintTo (const FrameCase& c, std::ostream* os) { *os << c.name; }
    };

    class VUMeterFrames : public ::testing::TestWithParam<FrameCase> {};
}

TEST_P (VUMeterFrames, ShowsTheFrameForItsLevel)
{
    const auto& c = GetParam();
    // The strip is stacked vertically, so frame k fills rows k × height / frames onward.
    RVUMeter meter (makeFilmstrip (c.imageWidth, c.imageHeight, c.framesInImage, true, c.twoX));
    meter.setTopLeftPosition (3, 4);

    if (c.frameCount != 0)
        meter.setNumFrames (c.frameCount);

    bringTo (meter, c.level);

    EXPECT_EQ (meter.getNumFrames(), c.expectedFrames);
    EXPECT_EQ (meter.getBounds(), juce::Rectangle<int> (3, 4, c.expectedWidth, c.expectedHeight));
    EXPECT_EQ (meter.getFrameIndex(), c.expectedFrame);

    // The frame is drawn at the top left, one frame in size.
    const auto s = c.twoX ? 2 : 1;
    // This is the frame height in component pixels, e.g. for doubleDensity 12000 / 60 / 2 = 100.
    const auto frameHeight = c.imageHeight / c.expectedFrames / s;
    const auto picture = paint (meter);
    // The centre of the first frame's area, e.g. (50, 50) for the 100-wide cases.
    const auto centre = picture.getPixelAt (c.imageWidth / s / 2, frameHeight / 2);

    // When the bounds are one frame tall there is no row below to test: countedFrames is 200 tall
    // with 200-row frames. Otherwise the row under the first frame must stay clear, since only one
    // frame is drawn though the bounds span the whole strip.
    if (frameHeight + 1 < picture.getHeight())
    {
        EXPECT_FALSE (isCovered (picture, 0, frameHeight + 1));
    }
    EXPECT_EQ (centre, frameColour (c.expectedFrame)) << "frame shown: " << (int) centre.getRed();
}

// With the -20 to 0 range, -10 dB lies halfway, so 0.5 × 59 gives frame 29. countedDoubleDensity
// halves a 200 × 6000 strip to 100 wide and 6000 / 20 / 2 = 150 tall, and 0.5 × 19 gives frame 9.
INSTANTIATE_TEST_SUITE_P (Meters, VUMeterFrames, ::testing::Values (
    FrameCase { "topAtZero",            100, 6000, 60, false, 0, 0.0f,   60, 100, 6000, 59 },
    FrameCase { "middle",               100, 6000, 60, false, 0, -10.0f, 60, 100, 6000, 29 },
    FrameCase { "floor",                100, 6000, 60, false, 0, -20.0f, 60, 100, 6000, 0 },
    FrameCase { "belowFloor",           100, 6000, 60, false, 0, -21.0f, 60, 100, 6000, 0 },
    FrameCase { "aboveZeroByMagnitude", 100, 6000, 60, false, 0, 10.0f,  60, 100, 6000, 29 },
    FrameCase { "doubleDensity",        200, 12000, 60, true, 0, 0.0f,   60, 100, 6000, 59 },
    FrameCase { "countedFrames",        100, 6000, 30, false, 30, 0.0f,  30, 100, 200, 29 },
    FrameCase { "countedDoubleDensity", 200, 6000, 20, true, 20, -10.0f, 20, 100, 150, 9 },
    FrameCase { "countBelowTwoIgnored", 100, 6000, 60, false, 1, 0.0f,   60, 100, 6000, 59 }),
    CaseName());

TEST (VUMeter, HasATwentyDecibelFloorAndStartsAtTheTop)
{
    // Ten frames: a level of 0 sits at the top of the range, so it shows the last frame, 9.
    RVUMeter meter (makeFilmstrip (50, 500, 10, true));

    EXPECT_EQ (meter.getMinDb(), -20.0f);
    EXPECT_EQ (meter.getMaxDb(), 0.0f);
    EXPECT_EQ (meter.getLevel(), 0.0f);
    EXPECT_EQ (meter.getFrameIndex(), 9);
}
