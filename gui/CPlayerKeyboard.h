#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

// JUCE's on-screen keyboard, horizontal and without scroll buttons, whose white keys fill its width; the C keys can
// carry their note names.
class CPlayerKeyboard : public juce::MidiKeyboardComponent
{
public:
    explicit CPlayerKeyboard (juce::MidiKeyboardState& keyState);

    void setShowOctaveLabels (bool shouldShow);
    bool getShowOctaveLabels() const noexcept { return showOctaveLabels; }

    // Sets the keys the keyboard shows. Each end is clamped to 0..127 and a reversed pair is put in order, so a range
    // from the layout never reaches JUCE reversed or out of bounds.
    void setAvailableRange (int lowestNote, int highestNote);

    // The number of white keys from lowest to highest, both included.
    static int countWhiteKeys (int lowestNote, int highestNote) noexcept;

    //==================================================================================================================
    void resized() override;
    juce::String getWhiteNoteText (int midiNoteNumber) override;

private:
    bool showOctaveLabels = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPlayerKeyboard)
};
