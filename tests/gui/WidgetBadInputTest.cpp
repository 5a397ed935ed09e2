/*
 * Feeds knobs, faders, keyboards, level meters and VU meters settings they cannot use. Each case
 * checks that the widget keeps usable values and still paints. Helpers poke a fader with every
 * kind of mouse gesture, drive a level meter through the shared falling timer, and record whether
 * a fader ever reports a value that is not finite. Each case runs as its own named parameter of
 * one test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "gui/CKnob.h"
#include "gui/CPlayerKeyboard.h"
#include "gui/RFader.h"
#include "gui/RLevelMeter.h"
#include "gui/RLevelMeterDriver.h"
#include "gui/RVUMeter.h"
#include "tests/gui/WidgetTestImages.h"

using namespace WidgetTestImages;

// Sizes, images and ranges from a layout that make no sense: each widget keeps a safe default, paints without
// dividing by zero, and never lets a value that is not finite through.
namespace
{
    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    // Counts value callbacks and remembers whether any reported value was not finite, so a case
    // can require no calls at all or only finite ones.
    struct FaderDelegate : public RFaderDelegate
    {
        void faderValueChanged (RFader* fader, bool) override
        {
            ++calls;
            allFinite = allFinite && std::isfinite (fader->getValue());
        }

        int calls = 0;
        bool allFinite = true;
    };

    // Presses, drags, clicks beside the thumb and releases all over a fader.
    void pokeEverywhere (RFader& fader)
    {
        // The longer side is the track length. The loop below starts and ends 10 pixels beyond it,
        // e.g. length 40 gives p = -10, -5, …, 50.
        const auto length = juce::jmax (fader.getWidth(), fader.getHeight());

        for (int p = -10; p <= length + 10; p += 5)
        {
            const juce::Point<float> at ((float) p, (float) p);
            fader.mouseDown (mouseEvent (fader, at, at));
            // The drag and release land 13 pixels from the press, so the event counts as moved.
            // The next press and release stay put, which makes a plain click.
            fader.mouseDrag (mouseEvent (fader, at + juce::Point<float> (13.0f, 13.0f), at));
            fader.mouseUp (mouseEvent (fader, at + juce::Point<float> (13.0f, 13.0f), at));
            fader.mouseDown (mouseEvent (fader, at, at));
            fader.mouseUp (mouseEvent (fader, at, at));
        }
    }

    // The thumb is at least as long as the track, so it has no room to travel. No press, drag or
    // click may change the value or reach the delegate, and the thumb stays at 0, painted from the
    // top left.
    void checkStuckFader (bool vertical, int width, int height, int thumbWidth, int thumbHeight)
    {
        RFader fader;
        fader.setBounds (0, 0, width, height);
        fader.setVertical (vertical);
        fader.setImage (makeSolid (thumbWidth, thumbHeight, juce::Colours::red));
        fader.setValue (0.5f, true, false);
        FaderDelegate delegate;
        fader.setDelegate (&delegate);

        pokeEverywhere (fader);
        EXPECT_EQ (fader.getValue(), 0.5f);
        EXPECT_EQ (delegate.calls, 0);
        EXPECT_EQ (fader.getThumbPosition(), 0);
        EXPECT_TRUE (isCovered (paint (fader), 0, 0));

        // The wheel and the double-click still work.
        fader.mouseWheelMove (mouseEvent (fader, {}, {}), wheel (0.0f, -0.25f));
        // A wheel delta of -0.25 moves the value from 0.5 to 0.25, so the wheel does not depend on
        // track length.
        EXPECT_EQ (fader.getValue(), 0.25f);
        fader.mouseDoubleClick (mouseEvent (fader, {}, {}, 2));
        EXPECT_EQ (fader.getValue(), 1.0f);
        // One call each for the wheel and the double-click, and none from pokeEverywhere.
        EXPECT_EQ (delegate.calls, 2);
        EXPECT_TRUE (delegate.allFinite);
    }

    void checkMeterNeverStuck (RLevelMeter& meter)
    {
        // Two hundred ticks of the shared driver are enough for the level to fall past its floor.
        for (int i = 0; i < 200; ++i)
            RLevelMeterDriver::getInstance()->timerCallback();

        EXPECT_TRUE (std::isfinite (meter.getLevel()));
        EXPECT_LT (meter.getLevel(), meter.getMinDb());
        // False means nothing is left to fall, so the driver is not kept busy by a value it cannot
        // settle.
        EXPECT_FALSE (meter.fallOneStep());
    }

    struct BadInputCase
    {
        const char* name;
        std::function<void()> check;

        friend void PrintTo (const BadInputCase& c, std::ostream* os) { *os << c.name; }
    };

    class WidgetBadInput : public ::testing::TestWithParam<BadInputCase> {};
}

TEST_P (WidgetBadInput, KeepsASafeDefault)
{
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P (Widgets, WidgetBadInput, ::testing::Values (
    BadInputCase { "knobWithoutImage", []
    {
        CKnob knob;
        knob.setBounds (1, 2, 40, 30);
        // With an empty image the bounds stay as set, and paint still fills the centre with a
        // fixed colour.
        knob.setImage ({});
        knob.setNumFrames (3);
        knob.setValue (0.5);
        EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (1, 2, 40, 30));
        EXPECT_EQ (paint (knob).getPixelAt (20, 15), juce::Colour (0xFFD3D3D3));
    } },
    BadInputCase { "knobWithZeroOrNegativeFrameCount", []
    {
        CKnob knob;
        knob.setImage (makeFilmstrip (20, 100, 5, true));
        knob.setNumFrames (0);
        knob.setNumFrames (-4);
        // Counts of zero and below are ignored, so the 20 × 100 strip keeps its 5 frames of 20
        // rows.
        EXPECT_EQ (knob.getNumFrames(), 5);
        EXPECT_EQ (knob.getBounds().getHeight(), 20);
    } },
    BadInputCase { "knobWithMoreFramesThanRows", []
    {
        CKnob knob;
        knob.setImage (makeFilmstrip (20, 100, 5, true));
        knob.setNumFrames (1000);
        knob.setValue (1.0);
        // 100 rows / 1000 frames is 0 in integer division, yet a value of 1.0 still selects the
        // last index, 999, and paint must cope with zero-height frames.
        EXPECT_EQ (knob.getFrameHeight(), 0);
        EXPECT_EQ (knob.getFrameIndex(), 999);
        paint (knob);
    } },
    BadInputCase { "knobWithHugeFrameCount", []
    {
        CKnob knob;
        knob.setImage (makeFilmstrip (20, 100, 5, true, true));
        // The largest int as a count on a double-density strip must neither overflow nor divide by
        // zero.
        knob.setNumFrames (std::numeric_limits<int>::max());
        knob.setValue (1.0);
        EXPECT_EQ (knob.getFrameHeight(), 0);
        paint (knob);
    } },
    BadInputCase { "faderThumbAsLongAsFader", [] { checkStuckFader (true, 40, 40, 20, 40); } },
    BadInputCase { "faderThumbLongerThanFader", [] { checkStuckFader (true, 40, 30, 31, 34); } },
    BadInputCase { "horizontalFaderThumbAsWide", [] { checkStuckFader (false, 40, 40, 40, 20); } },
    BadInputCase { "faderValuesNotFinite", []
    {
        RFader fader;
        fader.setBounds (0, 0, 40, 200);
        fader.setValue (0.5f, true, false);
        FaderDelegate delegate;
        fader.setDelegate (&delegate);

        // NaN and infinity, whether set directly or given as wheel deltas, are all dropped: the
        // value stays 0.5 and the delegate hears nothing.
        fader.setValue (notANumber, true, true);
        fader.setValue (infinity, true, true);
        fader.mouseWheelMove (mouseEvent (fader, {}, {}), wheel (0.0f, notANumber));
        fader.mouseWheelMove (mouseEvent (fader, {}, {}), wheel (0.0f, -infinity));
        EXPECT_EQ (fader.getValue(), 0.5f);
        EXPECT_EQ (delegate.calls, 0);
    } },
    BadInputCase { "keyboardReversedRange", []
    {
        juce::MidiKeyboardState state;
        CPlayerKeyboard keyboard (state);
        keyboard.setAvailableRange (95, 36);
        keyboard.setSize (574, 60);
        // The reversed bounds are swapped. 36 to 95 spans five octaves, which is 35 white keys
        // across 574 pixels.
        EXPECT_EQ (keyboard.getRangeStart(), 36);
        EXPECT_EQ (keyboard.getRangeEnd(), 95);
        EXPECT_FLOAT_EQ (keyboard.getKeyWidth(), 574.0f / 35.0f);
    } },
    BadInputCase { "keyboardRangeOutOfBounds", []
    {
        juce::MidiKeyboardState state;
        CPlayerKeyboard keyboard (state);
        keyboard.setAvailableRange (-20, 300);
        keyboard.setSize (750, 60);
        // Out-of-range bounds are clamped to the MIDI range 0 to 127, which holds 75 white keys.
        EXPECT_EQ (keyboard.getRangeStart(), 0);
        EXPECT_EQ (keyboard.getRangeEnd(), 127);
        EXPECT_FLOAT_EQ (keyboard.getKeyWidth(), 750.0f / 75.0f);
    } },
    BadInputCase { "keyboardRangeWithoutWhiteKey", []
    {
        juce::MidiKeyboardState state;
        CPlayerKeyboard keyboard (state);
        // Note 61 alone is a black key, so there are no white keys to divide the width by.
        keyboard.setAvailableRange (61, 61);
        keyboard.setSize (200, 60);
        EXPECT_TRUE (std::isfinite (keyboard.getKeyWidth()));
        EXPECT_GT (keyboard.getKeyWidth(), 0.0f);
        paint (keyboard);
    } },
    BadInputCase { "keyboardWithoutWidth", []
    {
        juce::MidiKeyboardState state;
        CPlayerKeyboard keyboard (state);
        keyboard.setAvailableRange (36, 95);
        keyboard.setSize (0, 60);
        EXPECT_TRUE (std::isfinite (keyboard.getKeyWidth()));
        EXPECT_GT (keyboard.getKeyWidth(), 0.0f);
    } },
    BadInputCase { "meterZeroWidthRange", []
    {
        for (const auto opacity : { false, true })
        {
            RLevelMeter meter (makeSolid (10, 40, juce::Colours::green));
            meter.setOpacityMode (opacity);
            meter.setMinDb (0.0f);
            meter.setMaxDb (0.0f);
            // Min and max are equal, so even a level of 6 dB shows no bar in either drawing mode.
            meter.setLevel (6.0f);
            EXPECT_EQ (meter.getMinDb(), meter.getMaxDb());
            EXPECT_EQ (coveredRun (paint (meter), true, 5).length, 0) << (opacity ? "opacity" : "bar");
            checkMeterNeverStuck (meter);
        }
    } },
    BadInputCase { "vuZeroWidthRange", []
    {
        RVUMeter meter (makeFilmstrip (10, 100, 10, true));
        meter.setMinDb (0.0f);
        // A max below the min gives frame 0, and frame 0 is what is painted.
        meter.setMaxDb (-10.0f);
        EXPECT_EQ (meter.getFrameIndex(), 0);
        EXPECT_EQ (paint (meter).getPixelAt (5, 5), frameColour (0));
    } },
    BadInputCase { "vuImageWiderThanTall", []
    {
        RVUMeter meter (makeSolid (100, 40, juce::Colours::green));
        // A strip wider than it is tall is taken as a single frame showing the whole picture.
        EXPECT_EQ (meter.getNumFrames(), 1);
        EXPECT_EQ (meter.getFrameIndex(), 0);
        EXPECT_EQ (paint (meter).getPixelAt (50, 20), juce::Colours::green);
    } },
    BadInputCase { "vuWithoutImage", []
    {
        RVUMeter meter ({});
        // Without an image the explicit count is still kept, and painting at 10 × 10 must not
        // fail.
        meter.setNumFrames (4);
        EXPECT_EQ (meter.getNumFrames(), 4);
        EXPECT_EQ (meter.getFrameIndex(), 0);
        meter.setSize (10, 10);
        paint (meter);
    } },
    BadInputCase { "vuWithMoreFramesThanRows", []
    {
        RVUMeter meter (makeFilmstrip (10, 100, 10, true));
        meter.setNumFrames (std::numeric_limits<int>::max());
        EXPECT_EQ (meter.getFrameIndex(), 0);
        meter.setSize (10, 10);
        // With so many frames each frame is zero rows tall, so nothing is drawn at the centre.
        EXPECT_FALSE (isCovered (paint (meter), 5, 5));
    } },
    BadInputCase { "meterWithoutImage", []
    {
        RLevelMeter meter ({});
        // Without an image the meter takes no size until one is given, and then paints nothing.
        EXPECT_EQ (meter.getBounds(), juce::Rectangle<int>());
        meter.setSize (10, 10);
        EXPECT_FALSE (isCovered (paint (meter), 5, 5));
    } },
    BadInputCase { "peaksNotFinite", []
    {
        RLevelMeter meter (makeSolid (10, 40, juce::Colours::green));
        meter.setPeak (infinity);
        meter.setPeak (notANumber);
        meter.setLevel (infinity);
        meter.setLevel (notANumber);
        // Every non-finite peak and level is dropped, leaving the starting level of 0.
        EXPECT_EQ (meter.getLevel(), 0.0f);
        checkMeterNeverStuck (meter);
    } },
    BadInputCase { "rangeNotFinite", []
    {
        RLevelMeter meter (makeSolid (10, 40, juce::Colours::green));
        meter.setMinDb (notANumber);
        meter.setMaxDb (infinity);
        // A NaN min and an infinite max leave the range at its defaults of -30 to 0.
        EXPECT_EQ (meter.getMinDb(), -30.0f);
        EXPECT_EQ (meter.getMaxDb(), 0.0f);
        checkMeterNeverStuck (meter);
    } }),
    CaseName());
