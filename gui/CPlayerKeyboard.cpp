/*
 * Adapts JUCE's keyboard to layout data. The layout's note range is clamped and put in order
 * before JUCE sees it. After each resize the keys are re-widened so the white keys share the full
 * width. Note names appear only on C keys, and only when octave labels are on.
 */
#include "gui/CPlayerKeyboard.h"

CPlayerKeyboard::CPlayerKeyboard (juce::MidiKeyboardState& keyState)
    : juce::MidiKeyboardComponent (keyState, juce::KeyboardComponentBase::horizontalKeyboard)
{
    setScrollButtonsVisible (false);
}

void CPlayerKeyboard::setShowOctaveLabels (bool shouldShow)
{
    showOctaveLabels = shouldShow;
    repaint();
}

void CPlayerKeyboard::setAvailableRange (int lowestNote, int highestNote)
{
    // With (100, -5), the ends become 100 and 0 and are then swapped to 0..100.
    lowestNote = juce::jlimit (0, 127, lowestNote);
    highestNote = juce::jlimit (0, 127, highestNote);

    if (highestNote < lowestNote)
        std::swap (lowestNote, highestNote);

    juce::MidiKeyboardComponent::setAvailableRange (lowestNote, highestNote);
}

int CPlayerKeyboard::countWhiteKeys (int lowestNote, int highestNote) noexcept
{
    auto whites = 0;

    for (auto key = lowestNote; key <= highestNote; ++key)
    {
        // The double modulo keeps the pitch class in 0..11 even for negative notes: -1 gives 11.
        const auto pitchClass = ((key % 12) + 12) % 12;
        const auto isBlack = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8
                          || pitchClass == 10;

        if (! isBlack)
            ++whites;
    }

    return whites;
}

void CPlayerKeyboard::resized()
{
    // The base class lays the keys out first; the key width set below then overrides its own.
    juce::MidiKeyboardComponent::resized();

    // A range that holds no white key keeps JUCE's key width.
    const auto whites = countWhiteKeys (getRangeStart(), getRangeEnd());

    if (getWidth() < 1 || whites < 1)
        return;

    // For example, a width of 700 over 36..96, which holds 36 white keys, gives keys about 19.44
    // px wide.
    const auto whiteKeyWidth = (float) (getWidth() / (double) whites);

    if (whiteKeyWidth > 0.0f)
        setKeyWidth (whiteKeyWidth);
}

juce::String CPlayerKeyboard::getWhiteNoteText (int midiNoteNumber)
{
    // Only multiples of 12, the C keys, are labelled.
    if (! showOctaveLabels || midiNoteNumber % 12 != 0)
        return {};

    return juce::MidiMessage::getMidiNoteName (midiNoteNumber, true, true, getOctaveForMiddleC());
}
