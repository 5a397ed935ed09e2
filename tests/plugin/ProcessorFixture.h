#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "plugin/CKVT.h"
#include "plugin/PluginPaths.h"
#include "tests/support/Environment.h"
#include "tests/support/SoundingInstrument.h"

// A private configuration folder and an instrument library for processors made in a test. The library key in
// the user settings file names the library unless a test writes something else before making a processor.
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tansy-processor-" + juce::Uuid().toString());
        library = root.getChildFile ("Library");
        library.createDirectory();
        config = root.getChildFile ("config");
        setEnvironmentVariable (PluginPaths::settingsHomeVariable, config.getFullPathName().toStdString());
        storeLibrarySetting (library.getFullPathName());
    }

    void TearDown() override
    {
        unsetEnvironmentVariable (PluginPaths::settingsHomeVariable);
        root.deleteRecursively();
    }

    juce::File settingsFile() const { return config.getChildFile ("Tansy Sampler Player/pluginsettings.xml"); }

    void storeLibrarySetting (const juce::String& value) const
    {
        juce::PropertiesFile settings (settingsFile(), PluginSettings::makeOptions());
        settings.setValue (libraryKey, value);
        ASSERT_TRUE (settings.save());
    }

    juce::String storedLibrarySetting() const
    {
        juce::PropertiesFile settings (settingsFile(), PluginSettings::makeOptions());
        return settings.getValue (libraryKey);
    }

    // An instrument in the library with one active group per entry, each routed to that output pair.
    juce::String addInstrument (const juce::String& fileName, const juce::String& name, std::vector<std::int32_t> outputs = { 0 },
                                std::uint64_t frames = 4410) const
    {
        const auto file = library.getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        writeSoundingInstrument (file.getFullPathName().toStdString(), name.toStdString(), outputs, frames);
        return file.getFullPathName();
    }

    static std::unique_ptr<CKVT> makeProcessor()
    {
        auto processor = std::make_unique<CKVT>();
        processor->setRateAndBufferSizeDetails (44100.0, 512);
        processor->prepareToPlay (44100.0, 512);
        return processor;
    }

    // Runs the message loop until the processor's pool has nothing left to do.
    static bool waitUntilIdle (CKVT& processor, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        while (processor.hasPendingJobs() || processor.isLoadingInstrument())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        return true;
    }

    static juce::MemoryBlock stateOf (CKVT& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    static void restore (CKVT& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // The host parameter with this name, or null.
    static juce::AudioProcessorParameter* parameterNamed (CKVT& processor, const juce::String& name)
    {
        for (auto* parameter : processor.getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    }

    // Renders one block as a host does, under the callback lock.
    static void process (CKVT& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.processBlock (buffer, midi);
    }

    const juce::String libraryKey { "Tansysoft:Tansy Sampler Player.instruments" };
    juce::File root, library, config;
};
