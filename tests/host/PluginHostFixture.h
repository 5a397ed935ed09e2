#pragma once

#include <gtest/gtest.h>

#include "tests/host/BundleUnderTest.h"
#include "tests/host/HostTestFolder.h"
#include "tests/support/VST3TestHost.h"

// A host for the built bundle with a private configuration folder whose user settings name an empty library folder;
// a test writes its instruments into `library` before it makes an instance, which scans it and loads the first.
class PluginHostFixture : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    static float rms (const juce::AudioBuffer<float>& buffer, int channel)
    {
        return buffer.getRMSLevel (channel, 0, buffer.getNumSamples());
    }

    void SetUp() override
    {
        ASSERT_TRUE (folder.writeSettings());
    }

    // An instance with the given output buses enabled (all when empty), prepared; rendering offline when asked.
    std::unique_ptr<juce::AudioPluginInstance> makeInstance (const juce::Array<int>& buses = {}, bool offline = false,
                                                             int block = blockSize)
    {
        auto instance = host.createInstance (sampleRate, block);
        if (instance == nullptr)
            return nullptr;
        if (! buses.isEmpty())
        {
            EXPECT_TRUE (VST3TestHost::enableOutputBuses (*instance, buses));
        }
        instance->setNonRealtime (offline);
        VST3TestHost::prepare (*instance, sampleRate, block);
        return instance;
    }

    // Plays middle C for a quarter of a second after the last note has died away.
    static juce::AudioBuffer<float> playNote (juce::AudioPluginInstance& instance, int block = blockSize)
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
    static bool waitForSoundOn (juce::AudioPluginInstance& instance, int channel, int block = blockSize)
    {
        return VST3TestHost::runUntil ([&] { return rms (playNote (instance, block), channel) > 0.01f; });
    }

    // The instrument path that the module's own block in a host state names.
    static juce::String savedPath (const juce::MemoryBlock& state)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock data;
        if (component == nullptr || ! data.fromBase64Encoding (component->getAllSubText()))
            return {};
        return juce::String::fromUTF8 (static_cast<const char*> (data.getData()));
    }

    // The parameter with this name, or null.
    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    }

    VST3TestHost host { bundleUnderTest() };
    HostTestFolder folder { "tansy-host-" };
    const juce::File& library = folder.library;
};
