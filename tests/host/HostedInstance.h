#pragma once

#include <gtest/gtest.h>

#include "tests/support/VST3TestHost.h"

// What a host hears and saves of an instance of the built module.
namespace HostedInstance
{
    inline float rms (const juce::AudioBuffer<float>& buffer, int channel)
    {
        return buffer.getRMSLevel (channel, 0, buffer.getNumSamples());
    }

    // The program with this name; a test failure and -1 when there is none.
    inline int program (juce::AudioPluginInstance& of, const juce::String& name)
    {
        for (int i = 0; i < of.getNumPrograms(); ++i)
            if (of.getProgramName (i) == name)
                return i;
        ADD_FAILURE() << name;
        return -1;
    }

    // Plays middle C for a quarter of a second after the last note has died away.
    inline juce::AudioBuffer<float> playNote (juce::AudioPluginInstance& instance, int block = 512)
    {
        juce::MidiBuffer silence;
        silence.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        VST3TestHost::render (instance, silence, 22050, block);

        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);
        note.addEvent (juce::MidiMessage::noteOff (1, 60), 11025);
        return VST3TestHost::render (instance, note, 11025, block);
    }

    // Waits until a note sounds on the given host channel: the instrument requested last has loaded.
    inline bool waitForSoundOn (juce::AudioPluginInstance& instance, int channel, int block = 512)
    {
        return VST3TestHost::runUntil ([&] { return rms (playNote (instance, block), channel) > 0.01f; });
    }

    // The module's own block in a host state; empty when there is none.
    inline juce::MemoryBlock savedBlock (const juce::MemoryBlock& state)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock data;
        if (component == nullptr || ! data.fromBase64Encoding (component->getAllSubText()))
            return {};
        return data;
    }

    inline juce::MemoryBlock savedBlock (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return savedBlock (state);
    }

    // The instrument path that block names.
    inline juce::String savedPath (const juce::MemoryBlock& state)
    {
        const auto data = savedBlock (state);
        return juce::String::fromUTF8 (static_cast<const char*> (data.getData()));
    }

    inline juce::String savedPath (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return savedPath (state);
    }
}
