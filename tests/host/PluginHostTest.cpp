#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tests/host/PluginHostFixture.h"
#include "tests/support/SoundingInstrument.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

namespace
{
    // The library of PluginHostFixture with three instruments, each routed to one pair: Alpha to Main, Beta to
    // Aux 1, Gamma to Aux 2.
    class PluginHostTest : public PluginHostFixture
    {
    protected:
        void SetUp() override
        {
            PluginHostFixture::SetUp();
            writeSoundingInstrument (library.getChildFile ("Alpha.zqx").getFullPathName().toStdString(), "Alpha", { 0 });
            writeSoundingInstrument (library.getChildFile ("Beta.zqx").getFullPathName().toStdString(), "Beta", { 1 });
            writeSoundingInstrument (library.getChildFile ("Gamma.zqx").getFullPathName().toStdString(), "Gamma", { 2 });
        }
    };
}

TEST_F (PluginHostTest, DescribesItselfAsTheInstrumentWithSixteenStereoOutputs)
{
    ASSERT_TRUE (host.isValid()) << host.getError();
    const auto& description = host.getDescription();
    EXPECT_EQ (description.name, "Tansy Sampler Player");
    EXPECT_EQ (description.manufacturerName, "Tansysoft");
    EXPECT_EQ (description.version, "2.10.1");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.category.contains ("Instrument")) << description.category;
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 32);

    // Inactive, so that the plug-in itself is asked about layouts.
    auto instance = host.createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr) << host.getError();
    EXPECT_EQ (instance->getName(), "Tansy Sampler Player");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 16);
    for (int bus = 0; bus < 16; ++bus)
    {
        const auto* b = instance->getBus (false, bus);
        EXPECT_EQ (b->getName(), bus == 0 ? juce::String ("Main") : "Aux " + juce::String (bus));
        EXPECT_EQ (b->getCurrentLayout(), juce::AudioChannelSet::stereo()) << bus;
    }

    auto mono = instance->getBusesLayout();
    mono.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (instance->checkBusesLayoutSupported (mono));
    auto mainOnly = instance->getBusesLayout();
    for (int bus = 1; bus < 16; ++bus)
        mainOnly.outputBuses.getReference (bus) = juce::AudioChannelSet::disabled();
    EXPECT_TRUE (instance->checkBusesLayoutSupported (mainOnly));

    ASSERT_EQ (instance->getNumPrograms(), 3);
    EXPECT_EQ (instance->getProgramName (0), "Alpha");
    EXPECT_EQ (instance->getProgramName (1), "Beta");
    EXPECT_EQ (instance->getProgramName (2), "Gamma");
}

TEST_F (PluginHostTest, PlaysTheChosenProgramOnItsBus)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr) << host.getError();

    // The first instrument of the library loads by itself: Alpha, on Main only.
    ASSERT_TRUE (waitForSoundOn (*instance, 0));
    auto alpha = playNote (*instance);
    EXPECT_GT (rms (alpha, 1), 0.01f);
    for (int channel = 2; channel < 32; ++channel)
        EXPECT_EQ (alpha.getMagnitude (channel, 0, alpha.getNumSamples()), 0.0f) << channel;

    // Beta plays on Main and on Aux 1.
    instance->setCurrentProgram (1);
    ASSERT_TRUE (waitForSoundOn (*instance, 2));
    auto beta = playNote (*instance);
    EXPECT_GT (rms (beta, 0), 0.01f);
    EXPECT_GT (rms (beta, 3), 0.01f);
    EXPECT_EQ (beta.getMagnitude (4, 0, beta.getNumSamples()), 0.0f);
}

TEST_F (PluginHostTest, PairReachesItsBusWhenAnEarlierAuxBusIsDisabled)
{
    // Main and Aux 2 only: the host packs Aux 2 into channels 2 and 3.
    auto instance = makeInstance ({ 0, 2 });
    ASSERT_NE (instance, nullptr) << host.getError();
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 4);

    instance->setCurrentProgram (2);
    ASSERT_TRUE (waitForSoundOn (*instance, 2));
    auto gamma = playNote (*instance);
    EXPECT_GT (rms (gamma, 0), 0.01f);
    EXPECT_GT (rms (gamma, 3), 0.01f);

    // Beta's pair belongs to the disabled Aux 1 and reaches no bus.
    instance->setCurrentProgram (1);
    ASSERT_TRUE (VST3TestHost::runUntil ([&] {
        const auto note = playNote (*instance);
        return rms (note, 0) > 0.01f && rms (note, 2) == 0.0f;
    }));
    auto beta = playNote (*instance);
    EXPECT_GT (rms (beta, 0), 0.01f);
    EXPECT_EQ (beta.getMagnitude (2, 0, beta.getNumSamples()), 0.0f);
    EXPECT_EQ (beta.getMagnitude (3, 0, beta.getNumSamples()), 0.0f);
}

// Settings changed before the save are what a fresh instance plays and saves again.
TEST_F (PluginHostTest, StateRoundTripsIntoAFreshInstance)
{
    juce::MemoryBlock state;
    float playedLevel = 0.0f, defaultLevel = 0.0f;
    {
        auto first = makeInstance();
        ASSERT_NE (first, nullptr) << host.getError();
        first->setCurrentProgram (2);
        ASSERT_TRUE (waitForSoundOn (*first, 4));
        defaultLevel = rms (playNote (*first), 4);

        parameterNamed (*first, "Gain")->setValueNotifyingHost (0.5f);          // -27 dB
        parameterNamed (*first, "Group 1 Pan")->setValueNotifyingHost (1.0f);   // right only
        playedLevel = rms (playNote (*first), 5);
        first->getStateInformation (state);
    }
    ASSERT_GT (state.getSize(), 0u);
    ASSERT_LT (playedLevel, defaultLevel * 0.5f);

    // The fresh instance loads Alpha from its library first, then the restored Gamma with its settings.
    auto second = makeInstance();
    ASSERT_NE (second, nullptr) << host.getError();
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (VST3TestHost::runUntil ([&] { return rms (playNote (*second), 5) > 0.001f; }));

    const auto note = playNote (*second);
    EXPECT_EQ (note.getMagnitude (4, 0, note.getNumSamples()), 0.0f);
    EXPECT_FLOAT_EQ (rms (note, 5), playedLevel);

    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (again, state);
}

// A saved state that no player would write, restored by the host: a velocity floor of 1,000 dB and a group gain of
// 1e9 dB. Once it applies, the note is driven to the clip on the main pair, and every channel stays finite.
TEST_F (PluginHostTest, HostileStateRestoredThroughTheHostPlaysFinite)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr) << host.getError();
    ASSERT_TRUE (waitForSoundOn (*instance, 0));
    juce::MemoryBlock state;
    instance->getStateInformation (state);

    // The host keeps the module's own state in its "IComponent" element: the instrument path, the instrument
    // block and the two counts, then the group blocks.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock data;
    ASSERT_TRUE (data.fromBase64Encoding (component->getAllSubText()));
    auto* bytes = static_cast<std::uint8_t*> (data.getData());
    const auto instrument = static_cast<std::size_t> (std::find (bytes, bytes + data.getSize(), 0) - bytes) + 1;
    ASSERT_GE (data.getSize(), instrument + 600 + 580);
    const std::int32_t velocityFloorDb = 1000;
    const float groupGainDb = 1.0e9f;
    std::memcpy (bytes + instrument + 80, &velocityFloorDb, 4);
    std::memcpy (bytes + instrument + 600 + 72, &groupGainDb, 4);
    component->deleteAllTextElements();
    component->addTextElement (data.toBase64Encoding());
    juce::MemoryBlock hostile;
    juce::AudioProcessor::copyXmlToBinary (*xml, hostile);

    instance->setStateInformation (hostile.getData(), static_cast<int> (hostile.getSize()));
    const auto finite = [] (const juce::AudioBuffer<float>& buffer) {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;
        return true;
    };
    ASSERT_TRUE (VST3TestHost::runUntil ([&] {
        const auto out = playNote (*instance);
        return finite (out) && rms (out, 0) > 0.5f;
    })) << "the restored state never applied, or the output was not finite";
    EXPECT_TRUE (finite (playNote (*instance)));
}

TEST_F (PluginHostTest, HostAutomationIsHeard)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr) << host.getError();
    ASSERT_TRUE (waitForSoundOn (*instance, 0));

    auto* gain = parameterNamed (*instance, "Gain");
    auto* groupGain = parameterNamed (*instance, "Group 1 Gain");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (groupGain, nullptr);
    EXPECT_NE (parameterNamed (*instance, "Group 10 Release"), nullptr);

    struct Step
    {
        float gain, groupGain;
    };

    // Full instrument gain (+6 dB), then the group down to -60 dB, then both back to 0 dB.
    const Step steps[] { { 1.0f, 60.0f / 66.0f }, { 1.0f, 0.0f }, { 60.0f / 66.0f, 60.0f / 66.0f } };
    std::vector<float> levels;
    for (const auto& step : steps)
    {
        gain->setValueNotifyingHost (step.gain);
        groupGain->setValueNotifyingHost (step.groupGain);
        levels.push_back (rms (playNote (*instance), 0));
    }

    EXPECT_NEAR (levels[0] / levels[2], juce::Decibels::decibelsToGain (6.0f), 0.1f);
    EXPECT_LT (levels[1], levels[2] * 0.01f);
}

// The host chooses Beta and sets Gain to -6 dB right after, while Held's load still runs: Held misses a sample,
// which the module looks for on its own message thread first. Whichever way the loads then interleave, Beta plays
// at the host's -6 dB, and a state saved during the load or after it brings -6 dB back.
TEST_F (PluginHostTest, GainSetDuringALoadHoldsAfterIt)
{
    const auto moved = folder.root.getChildFile ("Moved");
    ASSERT_TRUE (moved.createDirectory());
    WavWriter().samples (constantSamples (100, 1, 8192)).write (moved.getChildFile ("held.wav").getFullPathName().toStdString());
    ASSERT_TRUE (folder.writeSetting ("missing folder", moved.getFullPathName()));
    ZqxWriter().name ("Held").group ("G").groupSettings ([] (ZGroupSettings& g) { g.active = 1; })
        .zone ("smp/held.wav", wholeSample (100)).zone ("smp/held.wav", wholeSample (100))
        .write (library.getChildFile ("Held.zqx").getFullPathName().toStdString());

    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr) << host.getError();
    ASSERT_TRUE (waitForSoundOn (*instance, 0));
    ASSERT_EQ (instance->getProgramName (3), "Held");
    auto* gain = parameterNamed (*instance, "Gain");
    ASSERT_NE (gain, nullptr);

    // Held's load has begun once a note-on block comes out silent: processing stops while an instrument loads.
    instance->setCurrentProgram (3);
    const auto silentWithANote = [&] {
        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        return VST3TestHost::render (*instance, note, blockSize, blockSize).getMagnitude (0, 0, blockSize) == 0.0f;
    };
    bool heldLoadRuns = false;
    for (int probe = 0; probe < 20000 && ! heldLoadRuns; ++probe)
        if (! (heldLoadRuns = silentWithANote()))
            juce::Thread::sleep (1);
    ASSERT_TRUE (heldLoadRuns);

    instance->setCurrentProgram (1);
    gain->setValueNotifyingHost (54.0f / 66.0f);  // -6 dB
    VST3TestHost::render (*instance, {}, blockSize, blockSize);
    juce::MemoryBlock savedDuringTheLoad;
    instance->getStateInformation (savedDuringTheLoad);

    ASSERT_TRUE (waitForSoundOn (*instance, 2));
    const float heard = rms (playNote (*instance), 2);
    juce::MemoryBlock savedAfterTheLoad;
    instance->getStateInformation (savedAfterTheLoad);

    gain->setValueNotifyingHost (60.0f / 66.0f);  // 0 dB, as Beta's file has it
    const float own = rms (playNote (*instance), 2);
    const float sixDecibelsDown = juce::Decibels::decibelsToGain (-6.0f);
    EXPECT_NEAR (heard / own, sixDecibelsDown, 0.02f);

    for (const auto* saved : { &savedDuringTheLoad, &savedAfterTheLoad })
    {
        auto reopened = makeInstance();
        ASSERT_NE (reopened, nullptr);
        reopened->setStateInformation (saved->getData(), static_cast<int> (saved->getSize()));
        ASSERT_TRUE (waitForSoundOn (*reopened, 2));
        EXPECT_NEAR (rms (playNote (*reopened), 2) / own, sixDecibelsDown, 0.02f) << (saved == &savedDuringTheLoad ? "during" : "after");
    }
}
