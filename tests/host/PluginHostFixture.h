#pragma once

#include <gtest/gtest.h>

#include "tests/host/BundleUnderTest.h"
#include "tests/host/HostTestFolder.h"
#include "tests/host/HostedInstance.h"
#include "tests/support/VST3TestHost.h"

using namespace HostedInstance;

// A host for the built bundle with a private configuration folder whose user settings name an empty library folder;
// a test writes its instruments into `library` before it makes an instance, which scans it and loads the first.
class PluginHostFixture : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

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
