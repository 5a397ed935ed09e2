/*
 * Drives the processor from several threads at once: program changes during a slow load, saves
 * while other threads automate parameters, a reset while another thread holds model access, and a
 * mixed stress loop against a rendering thread. The fixture's helpers read saves back. savedPath
 * gives the block's path or a marker when it cannot be split, savedSettings parses the settings
 * part into a default ZInstrumentSettings, and renderNote processes one buffer with an optional
 * note-on. Each test checks the end state once its threads have stopped.
 */
#include "tests/plugin/ProcessorFixture.h"

#include <atomic>
#include <thread>
#include <vector>

#include "plugin/PluginStateBlock.h"

namespace
{
class CKVTThreads : public ProcessorFixture
{
protected:
    static juce::String savedPath (const juce::MemoryBlock& state)
    {
        const auto split = PluginStateBlock::split (state.getData(), state.getSize());
        // The marker is not a file path, so a block that cannot be split fails any comparison with
        // a real path.
        return split ? split->path : juce::String ("<unreadable>");
    }

    // The instrument settings a state block holds.
    static std::optional<ZInstrumentSettings> savedSettings (const juce::MemoryBlock& state)
    {
        const auto split = PluginStateBlock::split (state.getData(), state.getSize());
        if (! split)
            return std::nullopt;
        const auto parsed = PluginStateBlock::parseSettings (split->settingsPart);
        if (! parsed)
            return std::nullopt;
        // Starts from default settings and copies in the parsed instrument fields, so the result
        // can be compared field by field with a parameter.
        ZInstrumentSettings settings;
        PluginStateBlock::restoreInstrumentFields (settings, parsed->instrument);
        return settings;
    }

    static void renderNote (CKVT& processor, juce::AudioBuffer<float>& buffer, bool withNote)
    {
        juce::MidiBuffer midi;
        if (withNote)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        process (processor, buffer, midi);
    }
};
} // namespace

// A program change hands the request over: from that moment the host sees the new program and a save names it.
// Choosing the previous program again while the other still loads wins over it.
TEST_F (CKVTThreads, TheLatestRequestIsTheProgramTheHostSeesAndSaves)
{
    const auto alpha = addInstrument ("Alpha.zqx", "Alpha");
    const auto big = addInstrument ("Big.zqx", "Big", { 0, 1, 2, 3 }, 441000);

    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    ASSERT_EQ (processor->getCurrentInstrumentPath(), alpha);

    // There is no wait here: the program number and the saved path change at once, while Big is
    // still loading.
    processor->setCurrentProgram (1);
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_EQ (savedPath (stateOf (*processor)), big);

    processor->setCurrentProgram (0);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (savedPath (stateOf (*processor)), alpha);

    // The long timeout lets the pending load finish; Alpha, the latest request, must win over Big.
    ASSERT_TRUE (waitUntilIdle (*processor, 60000));
    EXPECT_EQ (processor->getCurrentInstrumentPath(), alpha);
    EXPECT_EQ (processor->getEngine().name, "Alpha");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

// Saves hold the setting changed just before them, while another host thread automates a parameter.
TEST_F (CKVTThreads, SavesHoldTheLatestSettingsWhileAutomationRuns)
{
    addInstrument ("Alpha.zqx", "Alpha");
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto* pan = parameterNamed (*processor, "Pan");
    auto* lfoRate = parameterNamed (*processor, "LFO Rate");
    ASSERT_NE (pan, nullptr);
    ASSERT_NE (lfoRate, nullptr);

    std::atomic<bool> done { false };
    std::vector<std::thread> automation;
    // Three threads set Pan in a tight loop until done, so every save below races with parameter
    // writes.
    for (int t = 0; t < 3; ++t)
        automation.emplace_back ([&] {
            for (int i = 0; ! done; ++i)
                pan->setValueNotifyingHost (static_cast<float> (i % 100) / 100.0f);
        });

    for (int round = 1; round <= 1000; ++round)
    {
        // round % 97 + 1 gives 0.01 to 0.97 and differs from one round to the next, so a save
        // holding the previous value is caught.
        lfoRate->setValueNotifyingHost (static_cast<float> (round % 97 + 1) / 100.0f);
        const auto saved = savedSettings (stateOf (*processor));
        // The expected value is the parameter's own plain value, read back after the set, which
        // the parsed settings are compared against.
        const float expected = dynamic_cast<juce::AudioParameterFloat*> (lfoRate)->get();
        if (! saved.has_value() || saved->lfoRate.load() != expected)
        {
            // Stops at the first mismatch so one fault does not report a thousand times.
            ADD_FAILURE() << "round " << round << ": saved " << (saved ? saved->lfoRate.load() : -1.0f) << ", set " << expected;
            break;
        }
    }

    // Raised before joining, so each automation loop sees it and ends.
    done = true;
    for (auto& thread : automation)
        thread.join();
}

// reset() releases the sounding notes at the next block, whoever holds the model meanwhile.
TEST_F (CKVTThreads, ResetReleasesNotesWhileAnotherThreadHoldsTheModel)
{
    addInstrument ("Long.zqx", "Long", { 0 }, 441000);
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));

    juce::AudioBuffer<float> buffer (32, 512);
    renderNote (*processor, buffer, true);
    auto& engine = processor->getEngine();
    auto sounding = [&] (bool releasing) {
        int count = 0;
        for (int i = 0; i < engine.getNumVoices(); ++i)
            if (engine.getVoice (i)->isActive() && engine.getVoice (i)->isReleasing() == releasing)
                ++count;
        return count;
    };
    // Exactly one voice sounds and none is releasing yet.
    ASSERT_EQ (sounding (false), 1);

    juce::WaitableEvent held, letGo;
    std::thread holder ([&] {
        // The thread keeps model access until letGo, so reset and the next block run while it is
        // held.
        const CKVT::ModelAccess model (*processor);
        held.signal();
        letGo.wait();
    });
    // Waiting on held makes sure the access is taken before reset is called.
    held.wait();

    processor->reset();
    renderNote (*processor, buffer, false);
    // After the next block the voice is releasing rather than cut, so some output still comes
    // through.
    EXPECT_EQ (sounding (false), 0);
    EXPECT_EQ (sounding (true), 1);
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f);

    letGo.signal();
    holder.join();
}

// Loads, state restores, prepares, parameter changes, saves and resets from other threads against a rendering
// thread. Run under ThreadSanitizer and AddressSanitizer as well. Afterwards the engine runs at the rate last
// prepared and holds the state last restored.
TEST_F (CKVTThreads, ProcessorRacesAgainstTheAudioThread)
{
    // Two groups each, so the "Group 2 Gain" parameter exists.
    const auto alpha = addInstrument ("Alpha.zqx", "Alpha", { 0, 1 });
    addInstrument ("Beta.zqx", "Beta", { 0, 1 }, 20000);
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto* gain = parameterNamed (*processor, "Gain");
    auto* groupGain = parameterNamed (*processor, "Group 2 Gain");
    auto* delay = parameterNamed (*processor, "Delay Enable");
    ASSERT_TRUE (gain != nullptr && groupGain != nullptr && delay != nullptr);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (32, 256);
        for (int block = 0; ! done; ++block)
            renderNote (*processor, buffer, block % 8 == 0);
    });
    std::thread automation ([&] {
        for (int i = 0; ! done; ++i)
        {
            gain->setValueNotifyingHost (static_cast<float> (i % 10) / 10.0f);
            groupGain->setValueNotifyingHost (static_cast<float> (i % 7) / 7.0f);
            delay->setValueNotifyingHost (i % 2 == 0 ? 1.0f : 0.0f);
        }
    });

    juce::MemoryBlock alphaState;
    for (int round = 0; round < 40; ++round)
    {
        // Alternates the two programs and switches to 48000 Hz every third round.
        processor->setCurrentProgram (round % 2);
        processor->prepareToPlay (round % 3 == 0 ? 48000.0 : 44100.0, 256);
        const auto saved = stateOf (*processor);
        // Keeps the latest save that names Alpha and parses, to restore later.
        if (savedPath (saved) == alpha && savedSettings (saved).has_value())
            alphaState = saved;
        processor->reset();
        // Every fifth round, once a state is captured, a restore is thrown into the mix.
        if (alphaState.getSize() > 0 && round % 5 == 4)
            restore (*processor, alphaState);
        // Runs the message loop for one millisecond so work posted to the message thread proceeds.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    done = true;
    automation.join();
    // Waits for idle while audio still renders, then prepares at 48000 Hz last, before the audio
    // thread ends, which is the rate checked below.
    const bool idle = waitUntilIdle (*processor, 60000);
    processor->prepareToPlay (48000.0, 256);
    audio.join();

    ASSERT_TRUE (idle);
    EXPECT_EQ (processor->getEngine().getSampleRate(), 48000.0f);
    ASSERT_GT (alphaState.getSize(), 0u);
    // A final restore must apply cleanly, and the next save must give the block back unchanged.
    restore (*processor, alphaState);
    ASSERT_TRUE (waitUntilIdle (*processor, 60000));
    EXPECT_EQ (processor->getCurrentInstrumentPath(), alpha);
    EXPECT_EQ (stateOf (*processor), alphaState);
}
