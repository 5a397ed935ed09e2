/*
 * Tests RFader's geometry and input handling in two parameterised suites and one plain test.
 * makeFader builds a fader from a FaderSetup and sets its start value without notifying. The
 * geometry cases compare thumb size, travel and position, then scan a painted image for the drawn
 * thumb. The interaction cases replay a list of mouse, wheel and set steps, then compare the final
 * value and the notDragging flags a RecordingDelegate collected. In both suites, PrintTo and
 * CaseName give each case its name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gui/RFader.h"
#include "tests/gui/WidgetTestImages.h"

using namespace WidgetTestImages;

namespace
{
    struct RecordingDelegate : public RFaderDelegate
    {
        // Keeps every notDragging flag in call order, so a test can check both the number and the
        // kind of notifications.
        void faderValueChanged (RFader*, bool notDragging) override { calls.push_back (notDragging); }

        std::vector<bool> calls;
    };

    struct FaderSetup
    {
        bool vertical;
        int width, height;
        int thumbWidth, thumbHeight; // of the image; 0 for none
        // Passed to makeSolid; the doubleDensityHalf case expects a 20 by 40 image to give a 10 by
        // 20 thumb.
        bool twoX;
    };

    std::unique_ptr<RFader> makeFader (const FaderSetup& setup, float value)
    {
        auto fader = std::make_unique<RFader>();
        fader->setBounds (0, 0, setup.width, setup.height);
        fader->setVertical (setup.vertical);

        // A thumb width of 0 leaves the fader without an image.
        if (setup.thumbWidth > 0)
            fader->setImage (makeSolid (setup.thumbWidth, setup.thumbHeight, juce::Colours::red, setup.twoX));

        // A final argument of false sends no delegate notification, as
        // RefreshWithoutNotificationTellsNoDelegate shows, so the start value is never recorded as
        // a change.
        fader->setValue (value, true, false);
        return fader;
    }

    // Travel is the length minus the thumb's length: 200 - 40 = 160 for both tall and wide.
    const FaderSetup tall { true, 40, 200, 20, 40, false };
    const FaderSetup wide { false, 200, 40, 40, 20, false };

    //==================================================================================================================
    struct GeometryCase
    {
        const char* name;
        FaderSetup setup;
        float value;
        bool enabled;
        // Expected thumb size, travel and thumb offset along the axis.
        int thumbWidth, thumbHeight, travel, position;

        friend void PrintTo (const GeometryCase& c, std::ostream* os) { *os << c.name; }
    };

    class FaderGeometry : public ::testing::TestWithParam<GeometryCase> {};
}

TEST_P (FaderGeometry, ThumbIsDrawnAtItsPositionAndSize)
{
    const auto& c = GetParam();
    auto fader = makeFader (c.setup, c.value);
    fader->setEnabled (c.enabled);

    EXPECT_EQ (fader->getThumbWidth(), c.thumbWidth);
    EXPECT_EQ (fader->getThumbHeight(), c.thumbHeight);
    EXPECT_EQ (fader->getTravel(), c.travel);
    EXPECT_EQ (fader->getThumbPosition(), c.position);

    const auto picture = paint (*fader);

    // Along the axis through the thumb's middle, and across the axis at the thumb's middle.
    const auto thumbLength = c.setup.vertical ? c.thumbHeight : c.thumbWidth;
    const auto thumbBreadth = c.setup.vertical ? c.thumbWidth : c.thumbHeight;
    const auto along = coveredRun (picture, c.setup.vertical, thumbBreadth / 2);
    const auto across = coveredRun (picture, ! c.setup.vertical, c.position + thumbLength / 2);

    // A disabled fader, or one without an image, draws nothing along the axis, so only that
    // emptiness is checked.
    if (! c.enabled || c.thumbWidth == 0)
    {
        EXPECT_EQ (along.length, 0);
        return;
    }

    EXPECT_EQ (along.first, c.position);
    EXPECT_EQ (along.length, thumbLength);
    EXPECT_EQ (across.first, 0);
    EXPECT_EQ (across.length, thumbBreadth);
}

// A vertical fader puts 1 at the top (position 0) and 0 at the bottom (position 160), so half is
// 80; a horizontal one puts 0 at the left, so a quarter is 0.25 * 160 = 40. Double density gives
// travel 200 - 20 = 180 and half at 90; without an image the travel is the whole height.
INSTANTIATE_TEST_SUITE_P (Faders, FaderGeometry, ::testing::Values (
    GeometryCase { "verticalAtTop",      tall, 1.0f,  true, 20, 40, 160, 0 },
    GeometryCase { "verticalHalf",       tall, 0.5f,  true, 20, 40, 160, 80 },
    GeometryCase { "verticalAtBottom",   tall, 0.0f,  true, 20, 40, 160, 160 },
    GeometryCase { "verticalTruncates",  tall, 0.3f,  true, 20, 40, 160, 112 },
    GeometryCase { "doubleDensityHalf",  { true, 40, 200, 20, 40, true }, 0.5f, true, 10, 20, 180, 90 },
    GeometryCase { "horizontalAtRight",  wide, 1.0f,  true, 40, 20, 160, 160 },
    GeometryCase { "horizontalQuarter",  wide, 0.25f, true, 40, 20, 160, 40 },
    GeometryCase { "horizontalAtLeft",   wide, 0.0f,  true, 40, 20, 160, 0 },
    GeometryCase { "withoutImage",       { true, 40, 200, 0, 0, false }, 0.5f, true, 0, 0, 200, 100 },
    GeometryCase { "disabledDrawsNone",  tall, 0.5f,  false, 20, 40, 160, 80 }),
    CaseName());

//======================================================================================================================
namespace
{
    struct Step
    {
        enum Kind { press, drag, release, doubleClick, wheel, set };

        Kind kind;
        float x, y; // the position, the wheel's deltas or, for set, the value in x
    };

    struct InteractionCase
    {
        const char* name;
        FaderSetup setup;
        float startValue;
        std::vector<Step> steps;
        float expectedValue;
        // The notDragging flags the delegate must receive, in order; empty when no notification is
        // expected.
        std::vector<bool> expectedCalls;

        friend void PrintTo (const InteractionCase& c, std::ostream* os) { *os << c.name; }
    };

    class FaderInteraction : public ::testing::TestWithParam<InteractionCase> {};
}

TEST_P (FaderInteraction, ChangesValueAndTellsDelegate)
{
    const auto& c = GetParam();
    auto fader = makeFader (c.setup, c.startValue);
    RecordingDelegate delegate;
    fader->setDelegate (&delegate);

    // Drags and releases carry the press's position as their mouse-down position, as a real drag
    // would.
    juce::Point<float> downPosition;

    for (const auto& step : c.steps)
    {
        const juce::Point<float> at (step.x, step.y);

        switch (step.kind)
        {
            case Step::press:       downPosition = at; fader->mouseDown (mouseEvent (*fader, at, at)); break;
            case Step::drag:        fader->mouseDrag (mouseEvent (*fader, at, downPosition)); break;
            case Step::release:     fader->mouseUp (mouseEvent (*fader, at, downPosition)); break;
            // A double click is sent with a click count of 2 and no press before it.
            case Step::doubleClick: fader->mouseDoubleClick (mouseEvent (*fader, at, at, 2)); break;
            // The wheel event sits at the origin; the step's x and y are the wheel's deltas.
            case Step::wheel:       fader->mouseWheelMove (mouseEvent (*fader, {}, {}), wheel (step.x, step.y)); break;
            case Step::set:         fader->setValue (step.x, true, true); break;
        }
    }

    EXPECT_FLOAT_EQ (fader->getValue(), c.expectedValue);
    EXPECT_EQ (delegate.calls, c.expectedCalls);
}

INSTANTIATE_TEST_SUITE_P (Faders, FaderInteraction, ::testing::Values (
    InteractionCase { "clickBesideThumbMovesItsTopThere", tall, 1.0f,
                      { { Step::press, 20, 120 }, { Step::release, 20, 120 } }, 0.25f, { true } },
    InteractionCase { "dragFromThumbKeepsOffsetAndReleaseAddsNothing", tall, 1.0f,
                      { { Step::press, 20, 20 }, { Step::drag, 20, 60 }, { Step::release, 20, 60 } },
                      0.75f, { false } },
    InteractionCase { "dragPastTheEndClamps", tall, 1.0f,
                      { { Step::press, 20, 20 }, { Step::drag, 20, 300 } }, 0.0f, { false } },
    InteractionCase { "horizontalClickBesideThumb", wide, 1.0f,
                      { { Step::press, 40, 20 }, { Step::release, 40, 20 } }, 0.25f, { true } },
    InteractionCase { "horizontalDragRight", wide, 0.0f,
                      { { Step::press, 10, 10 }, { Step::drag, 50, 10 } }, 0.25f, { false } },
    InteractionCase { "wheelStepClampsAtTheEnd", tall, 0.95f,
                      { { Step::wheel, 0, 0.1f } }, 1.0f, { true } },
    InteractionCase { "wheelBeyondTheEndTellsAgain", tall, 0.95f,
                      { { Step::wheel, 0, 0.1f }, { Step::wheel, 0, 0.1f } }, 1.0f, { true, true } },
    InteractionCase { "wheelWithoutDeltaDoesNothing", tall, 0.5f,
                      { { Step::wheel, 0, 0 } }, 0.5f, {} },
    InteractionCase { "horizontalWheelPrefersDeltaX", wide, 0.5f,
                      { { Step::wheel, 0.2f, -0.1f } }, 0.7f, { true } },
    InteractionCase { "verticalWheelIgnoresDeltaX", tall, 0.5f,
                      { { Step::wheel, 0.2f, -0.1f } }, 0.4f, { true } },
    InteractionCase { "doubleClickAtDefaultTellsNothing", tall, 1.0f,
                      { { Step::doubleClick, 20, 100 } }, 1.0f, {} },
    InteractionCase { "doubleClickRestoresDefault", tall, 0.3f,
                      { { Step::doubleClick, 20, 100 } }, 1.0f, { true } },
    InteractionCase { "setValueClampsAndTells", tall, 0.5f,
                      { { Step::set, 1.5f, 0 } }, 1.0f, { true } },
    InteractionCase { "setSameValueTellsNothing", tall, 0.5f,
                      { { Step::set, 0.5f, 0 } }, 0.5f, {} }),
    CaseName());

// setValue with notify set to false changes the value but leaves the delegate uncalled.
TEST (Fader, RefreshWithoutNotificationTellsNoDelegate)
{
    auto fader = makeFader (tall, 1.0f);
    RecordingDelegate delegate;
    fader->setDelegate (&delegate);

    fader->setValue (0.4f, true, false);

    EXPECT_FLOAT_EQ (fader->getValue(), 0.4f);
    EXPECT_TRUE (delegate.calls.empty());
}
