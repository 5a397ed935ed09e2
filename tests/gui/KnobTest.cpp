/*
 * Checks that CKnob cuts a filmstrip image into frames, sizes itself to one frame and paints the
 * frame its value picks. Each parameterised case builds an image with makeFilmstrip, optionally
 * sets a frame count, and then sets a value. It then compares the frame count, bounds and frame
 * index with the expected ones, and compares the centre pixel of the painted knob with that
 * frame's colour. Two plain tests cover the slider's defaults and the grey fill that is painted
 * when there is no image.
 */
#include <gtest/gtest.h>

#include "gui/CKnob.h"
#include "tests/gui/WidgetTestImages.h"

using namespace WidgetTestImages;

namespace
{
    struct KnobCase
    {
        // Printed by PrintTo, so a failing case is reported by this name rather than by its field
        // values.
        const char* name;
        int imageWidth, imageHeight, framesInImage;
        // With twoX the image is at double density, so a frame's size on screen is half its size
        // in pixels.
        bool verticalStrip, twoX;
        int frameCount; // given to setNumFrames; 0 for none
        double value;
        int expectedFrames, expectedWidth, expectedHeight, expectedFrame;

        friend void PrintTo (const KnobCase& c, std::ostream* os) { *os << c.name; }
    };

    class KnobFrames : public ::testing::TestWithParam<KnobCase> {};
}

// The bounds are expected to keep the top-left corner set before the image, with only the size
// taken from one frame.
TEST_P (KnobFrames, ShowsTheFrameForItsValue)
{
    const auto& c = GetParam();
    CKnob knob;
    knob.setTopLeftPosition (7, 9);
    knob.setImage (makeFilmstrip (c.imageWidth, c.imageHeight, c.framesInImage, c.verticalStrip, c.twoX));

    if (c.frameCount != 0)
        knob.setNumFrames (c.frameCount);

    knob.setValue (c.value, juce::dontSendNotification);

    EXPECT_EQ (knob.getNumFrames(), c.expectedFrames);
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (7, 9, c.expectedWidth, c.expectedHeight));
    EXPECT_EQ (knob.getFrameIndex(), c.expectedFrame);

    // Matching the centre pixel against frameColour of the expected frame checks what is painted,
    // not only the index the knob reports.
    const auto picture = paint (knob);
    const auto centre = picture.getPixelAt (c.expectedWidth / 2, c.expectedHeight / 2);
    EXPECT_EQ (centre, frameColour (c.expectedFrame)) << "frame shown: " << (int) centre.getRed();
}

// Without a count, square frames are expected: 2400 / 40 gives 60 stacked frames and 300 / 100
// gives 3 side by side. With a count of 4, 300 / 4 gives frames 75 wide. In countedStackedTwoX, 60
// / 2 = 30 and 400 / 4 / 2 = 50. At value 0.5 over 60 frames, frame 29 is expected.
INSTANTIATE_TEST_SUITE_P (Knobs, KnobFrames, ::testing::Values (
    KnobCase { "stackedAtZero",         40, 2400, 60, true, false, 0, 0.0, 60, 40, 40, 0 },
    KnobCase { "stackedAtHalf",         40, 2400, 60, true, false, 0, 0.5, 60, 40, 40, 29 },
    KnobCase { "stackedAtOne",          40, 2400, 60, true, false, 0, 1.0, 60, 40, 40, 59 },
    KnobCase { "doubleDensityAtZero",   80, 4800, 60, true, true,  0, 0.0, 60, 40, 40, 0 },
    KnobCase { "doubleDensityAtHalf",   80, 4800, 60, true, true,  0, 0.5, 60, 40, 40, 29 },
    KnobCase { "doubleDensityAtOne",    80, 4800, 60, true, true,  0, 1.0, 60, 40, 40, 59 },
    KnobCase { "oddDoubleDensityAtOne", 81, 4860, 60, true, true,  0, 1.0, 60, 40, 40, 59 },
    KnobCase { "sideBySideSquare",      300, 100, 3,  false, false, 0, 1.0, 3, 100, 100, 2 },
    KnobCase { "countedSideBySide",     300, 100, 4,  false, false, 4, 1.0, 4, 75, 100, 3 },
    KnobCase { "countedSideBySideLow",  300, 100, 4,  false, false, 4, 0.0, 4, 75, 100, 0 },
    KnobCase { "countedStackedTwoX",    60, 400,  4,  true,  true,  4, 0.5, 4, 30, 50, 1 },
    KnobCase { "oneFrameIsWholeImage",  40, 2400, 1,  true, false, 1, 0.7, 1, 40, 2400, 0 }),
    CaseName());

TEST (Knob, IsARotaryDragSliderWithoutTextBoxOverTheUnitRange)
{
    CKnob knob;

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.0);
}

// Even with no image, a frame count must leave the bounds from setBounds untouched, and both
// corners are painted light grey.
TEST (Knob, WithoutImagePaintsLightGreyAtItsOwnBounds)
{
    CKnob knob;
    knob.setBounds (3, 4, 30, 20);
    knob.setImage (juce::Image());
    knob.setNumFrames (5);

    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (3, 4, 30, 20));

    const auto picture = paint (knob);
    EXPECT_EQ (picture.getPixelAt (0, 0), juce::Colour (0xFFD3D3D3));
    EXPECT_EQ (picture.getPixelAt (29, 19), juce::Colour (0xFFD3D3D3));
}
