#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// A small VST3 host the way a DAW is one: it reads a bundle's description, creates instances, sets their bus
// layouts, feeds them MIDI with a play head, renders blocks and moves their state. Runs on the message thread
// (the caller's thread after juce::ScopedJuceInitialiser_GUI).
class VST3TestHost
{
public:
    explicit VST3TestHost (const juce::File& bundle);

    // False with the reason in getError() when the bundle does not hold exactly one plug-in.
    bool isValid() const noexcept { return description != nullptr; }
    const juce::String& getError() const noexcept { return error; }
    const juce::PluginDescription& getDescription() const { return *description; }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize);

    // Enables the given output buses (Main must be among them) with stereo layouts, the others disabled.
    static bool enableOutputBuses (juce::AudioPluginInstance& instance, const juce::Array<int>& buses);

    // Prepares the instance for playback with its current layout.
    static void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);

    // Renders numSamples samples in blocks of blockSize with the MIDI events given by sample position in the
    // whole render, as the host's audio thread does (under the callback lock, with a play head at 120 bpm).
    static juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::MidiBuffer& midi,
                                            int numSamples, int blockSize);

    // Runs the message loop until the predicate holds or the time-out (a bound, not a measurement) passes.
    static bool runUntil (const std::function<bool()>& predicate, int timeoutMs = 20000);

private:
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::PluginDescription> description;
    juce::String error;
};
