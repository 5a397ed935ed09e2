#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

// A note that a note button played, delivered to the editor on a later message-loop turn so that every button of
// that note shows it.
class CNoteButtonMessage : public juce::Message
{
public:
    explicit CNoteButtonMessage (const juce::MidiMessage& m) : message (m) {}

    const juce::MidiMessage message;
};
