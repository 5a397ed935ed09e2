/*
 * Tests CPlayerKeyboard. Its white keys stretch to fill the component's width for a note range, it
 * starts horizontal with octave labels, its labels name only C keys, and a held note paints its
 * key in the key-down colour while the neighbours stay white.
 */
#include <gtest/gtest.h>

#include "gui/CPlayerKeyboard.h"
#include "tests/gui/WidgetTestImages.h"

using namespace WidgetTestImages;

namespace
{
    // width is in pixels and lowest and highest are MIDI note numbers; whites is the white-key
    // count expected for that range.
    struct StretchCase
    {
        int width, lowest, highest;
        int whites;
    };

    class KeyboardStretch : public ::testing::TestWithParam<StretchCase> {};
}

TEST_P (KeyboardStretch, WhiteKeysFillTheWidth)
{
    const auto& c = GetParam();
    juce::MidiKeyboardState state;
    CPlayerKeyboard keyboard (state);
    keyboard.setAvailableRange (c.lowest, c.highest);
    keyboard.setSize (c.width, 60);

    EXPECT_EQ (CPlayerKeyboard::countWhiteKeys (c.lowest, c.highest), c.whites);
    // Key width is width over white keys: 574 / 35 = 16.4. The first key then starts at x 0 and
    // the last ends at the full width.
    EXPECT_FLOAT_EQ (keyboard.getKeyWidth(), (float) c.width / (float) c.whites);
    EXPECT_NEAR (keyboard.getRectangleForKey (c.lowest).getX(), 0.0f, 0.01f);
    EXPECT_NEAR (keyboard.getRectangleForKey (c.highest).getRight(), (float) c.width, 0.01f);
}

// Notes 36 to 95 are five octaves of 7 whites, 35 in all. Notes 48 to 72 are two octaves plus the
// top C, 15. Notes 21 to 108 give 52. A single C, note 60, is one key.
INSTANTIATE_TEST_SUITE_P (Keyboards, KeyboardStretch, ::testing::Values (
    StretchCase { 574, 36, 95, 35 },
    StretchCase { 300, 48, 72, 15 },
    StretchCase { 700, 21, 108, 52 },
    StretchCase { 100, 60, 60, 1 }));

TEST (PlayerKeyboard, StartsHorizontalWithLabels)
{
    juce::MidiKeyboardState state;
    CPlayerKeyboard keyboard (state);

    EXPECT_EQ (keyboard.getOrientation(), juce::KeyboardComponentBase::horizontalKeyboard);
    EXPECT_TRUE (keyboard.getShowOctaveLabels());
}

TEST (PlayerKeyboard, OctaveLabelsNameOnlyTheCKeys)
{
    struct LabelCase { bool labels; int note; const char* text; };

    // Labels number octaves so that note 60 is C3 and 36 is C1. Other white keys, such as 62, and
    // every key with labels off get empty text.
    const LabelCase cases[] = { { true, 60, "C3" }, { true, 36, "C1" }, { true, 61, "" }, { true, 62, "" },
                                { false, 60, "" }, { false, 36, "" } };

    juce::MidiKeyboardState state;
    CPlayerKeyboard keyboard (state);

    for (const auto& c : cases)
    {
        keyboard.setShowOctaveLabels (c.labels);
        EXPECT_EQ (keyboard.getWhiteNoteText (c.note), juce::String (c.text)) << c.note << (c.labels ? " on" : " off");
    }
}

TEST (PlayerKeyboard, HeldKeyShowsTheKeyDownColour)
{
    juce::MidiKeyboardState state;
    CPlayerKeyboard keyboard (state);
    keyboard.setAvailableRange (36, 95);
    keyboard.setSize (574, 60);
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colours::white);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colours::red);
    // Labels are turned off so no text lands on the sampled pixel.
    keyboard.setShowOctaveLabels (false);

    // Low on the key, below the black keys.
    const auto key = keyboard.getRectangleForKey (60);
    const auto x = juce::roundToInt (key.getCentreX());
    const auto y = juce::roundToInt (key.getBottom()) - 5;
    // The D above is sampled to show that only the held key changes colour.
    const auto neighbour = juce::roundToInt (keyboard.getRectangleForKey (62).getCentreX());

    EXPECT_EQ (paint (keyboard).getPixelAt (x, y), juce::Colours::white);

    // The keyboard reads the shared MidiKeyboardState, so noteOn alone changes the next paint.
    state.noteOn (1, 60, 1.0f);
    const auto held = paint (keyboard);
    EXPECT_EQ (held.getPixelAt (x, y), juce::Colours::red);
    EXPECT_EQ (held.getPixelAt (neighbour, y), juce::Colours::white);

    state.noteOff (1, 60, 0.0f);
    EXPECT_EQ (paint (keyboard).getPixelAt (x, y), juce::Colours::white);
}
