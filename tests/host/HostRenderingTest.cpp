#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "engine/ZInstrumentSettings.h"
#include "tests/host/PluginHostFixture.h"
#include "tests/support/SoundingInstrument.h"

namespace
{
    // Renders as a host does, the way the instrument chosen by name sounds on Main (host channels 0 and 1). The
    // library's first instrument, "0 Decoy", loads by itself before the chosen one; it plays on Aux 15 and, as every
    // instrument does, on Main as well.
    class HostRendering : public PluginHostFixture
    {
    protected:
        static constexpr int decoyBus = 15;

        void writeInstrument (const juce::String& name, std::uint64_t frames,
                              const std::function<void (ZInstrumentSettings&)>& settings, std::int32_t output = 0)
        {
            writeSoundingInstrument (library.getChildFile (name + ".zqx").getFullPathName().toStdString(), name.toStdString(),
                                     { output }, frames, settings);
        }

        void SetUp() override
        {
            PluginHostFixture::SetUp();
            writeInstrument ("0 Decoy", 4410, {}, decoyBus);
        }

        static int programNamed (juce::AudioPluginInstance& instance, const juce::String& name)
        {
            for (int i = 0; i < instance.getNumPrograms(); ++i)
                if (instance.getProgramName (i) == name)
                    return i;
            return -1;
        }

        // Waits until a note sounds on Main and not on the decoy's bus: the chosen instrument has loaded. Sound on
        // Main alone may still be the decoy's, with the chosen one's load (which pauses processing) yet to come.
        static bool waitForChosenInstrument (juce::AudioPluginInstance& instance, int block)
        {
            return VST3TestHost::runUntil ([&] {
                const auto played = playNote (instance, block);
                return rms (played, 0) > 0.01f && played.getMagnitude (2 * decoyBus, 0, played.getNumSamples()) == 0.0f;
            });
        }

        // An instance playing the named instrument, quiet again after the wait.
        std::unique_ptr<juce::AudioPluginInstance> makePlaying (const juce::String& name, bool offline = false, int block = blockSize)
        {
            auto instance = makeInstance ({}, offline, block);
            if (instance == nullptr)
                return nullptr;
            instance->setCurrentProgram (programNamed (*instance, name));
            if (! waitForChosenInstrument (*instance, block))
                return nullptr;

            juce::MidiBuffer silence;
            silence.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            VST3TestHost::render (*instance, silence, 4 * 44100, block);
            return instance;
        }
    };
}

// An export renders offline: streamed from disk, the instrument sounds exactly as it does from memory, whatever
// the host's block size and the stream length.
TEST_F (HostRendering, OfflineStreamedRenderEqualsTheMemoryRender)
{
    const int streamLengths[] { 64, 1000, 2048 };
    const int blockSizes[] { 64, 441, 4096 };
    constexpr std::uint64_t toneFrames = 2 * 44100;

    auto storage = [] (bool streaming, int streamFrames) {
        return [=] (ZInstrumentSettings& s) {
            s.savedDiskStreaming = streaming ? 1 : 0;
            s.savedStreamBufferFrames = streamFrames;
            s.savedUse16BitSamples = 1;
            s.lfoDepth = 0.0f;
        };
    };
    writeInstrument ("Memory", toneFrames, storage (false, 2048));
    for (const int length : streamLengths)
        writeInstrument ("Stream " + juce::String (length), toneFrames, storage (true, length));

    // Notes at their root and off it (fractional reads), overlapping, released before their end or not.
    juce::MidiBuffer song;
    const int keys[] { 60, 67, 55, 64, 72, 48 };
    for (int n = 0; n < 6; ++n)
    {
        song.addEvent (juce::MidiMessage::noteOn (1, keys[n], (juce::uint8) 100), 1000 + n * 9000);
        if (n % 2 == 0)
            song.addEvent (juce::MidiMessage::noteOff (1, keys[n]), 50000 + n * 7000);
    }
    const int songFrames = 3 * 44100;

    for (const int block : blockSizes)
    {
        auto memory = makePlaying ("Memory", true, block);
        ASSERT_NE (memory, nullptr) << block;
        const auto expected = VST3TestHost::render (*memory, song, songFrames, block);
        ASSERT_GT (rms (expected, 0), 0.01f);

        for (const int length : streamLengths)
        {
            auto streamed = makePlaying ("Stream " + juce::String (length), true, block);
            ASSERT_NE (streamed, nullptr) << length;
            const auto actual = VST3TestHost::render (*streamed, song, songFrames, block);
            for (int channel : { 0, 1 })
                for (int i = 0; i < songFrames; ++i)
                    ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i))
                        << "block " << block << " stream " << length << " channel " << channel << " frame " << i;
        }
    }
}

// While a note plays on the audio thread, the message thread saves over and over and a host thread automates
// parameters; both read the group list. No block comes out silent. The blocks come much faster than real time, so
// the note plays from memory: a streamed one may legitimately outrun its stream here.
TEST_F (HostRendering, SavesAndAutomationFromOtherThreadsNeverSilenceABlock)
{
    writeInstrument ("Long", 2 * 44100, [] (ZInstrumentSettings& s) { s.savedDiskStreaming = 0; });
    auto instance = makePlaying ("Long");
    ASSERT_NE (instance, nullptr) << host.getError();
    auto* gain = parameterNamed (*instance, "Gain");
    auto* groupGain = parameterNamed (*instance, "Group 1 Gain");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (groupGain, nullptr);

    // Every block waits for a save and an automation step made since the one before it, so the three threads
    // interleave on every block however the machine schedules them.
    constexpr int blocks = 120;
    std::vector<float> peaks (blocks, 0.0f);
    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 }, automationSteps { 0 };
    std::thread audio ([&] {
        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        const juce::MidiBuffer none;
        int savesSeen = 0, stepsSeen = 0;
        for (int block = 0; block < blocks; ++block)
        {
            while (saves.load() == savesSeen || automationSteps.load() == stepsSeen)
                std::this_thread::yield();
            savesSeen = saves.load();
            stepsSeen = automationSteps.load();
            peaks[static_cast<std::size_t> (block)] = VST3TestHost::render (*instance, block == 0 ? note : none, blockSize, blockSize)
                                                          .getMagnitude (0, 0, blockSize);
        }
        done = true;
    });
    std::thread automation ([&] {
        for (int i = 0; ! done; ++i)
        {
            gain->setValue (i % 2 == 0 ? 0.95f : 1.0f);
            groupGain->setValue (i % 2 == 0 ? 60.0f / 66.0f : 1.0f);
            ++automationSteps;
        }
    });

    while (! done)
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        ++saves;
    }
    audio.join();
    automation.join();

    EXPECT_GE (saves.load(), blocks);
    for (int block = 0; block < blocks; ++block)
        EXPECT_GT (peaks[static_cast<std::size_t> (block)], 0.0f) << "block " << block;
}

// A host that stops and starts again at the same rate prepares the plug-in again: the delay's echo is gone.
TEST_F (HostRendering, PrepareAtTheSameRateClearsEffectTails)
{
    writeInstrument ("Echo", 4410, [] (ZInstrumentSettings& s) {
        s.delayEnabled = 1;
        s.delayTime = 0.1f;
        s.delayFeedback = 0.95f;
        s.delayMix = 0.5f;
    });
    auto instance = makePlaying ("Echo");
    ASSERT_NE (instance, nullptr) << host.getError();

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    note.addEvent (juce::MidiMessage::noteOff (1, 60), 2000);
    VST3TestHost::render (*instance, note, 3 * 44100, blockSize);

    // The note and its release are over; its echo goes on.
    const juce::MidiBuffer none;
    const auto echo = VST3TestHost::render (*instance, none, 4410, blockSize);
    ASSERT_GT (echo.getMagnitude (0, 0, 4410), 0.001f);

    instance->releaseResources();
    VST3TestHost::prepare (*instance, sampleRate, blockSize);
    const auto after = VST3TestHost::render (*instance, none, 22050, blockSize);
    EXPECT_EQ (after.getMagnitude (0, 0, 22050), 0.0f);
    EXPECT_EQ (after.getMagnitude (1, 0, 22050), 0.0f);
}

// An export that comes straight after a program change or a state restore renders the chosen instrument, with the
// restored settings, from its first block; two such exports are the same.
TEST_F (HostRendering, OfflineRequestsAreInForceFromTheFirstBlock)
{
    writeInstrument ("Long", 2 * 44100, [] (ZInstrumentSettings& s) { s.savedDiskStreaming = 0; });
    juce::MemoryBlock quieter;
    {
        auto source = makePlaying ("Long");
        ASSERT_NE (source, nullptr) << host.getError();
        parameterNamed (*source, "Gain")->setValueNotifyingHost (0.5f);  // -27 dB
        playNote (*source);
        source->getStateInformation (quieter);
    }

    constexpr int frames = 8 * blockSize;
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    const auto exportAfter = [&] (const std::function<void (juce::AudioPluginInstance&)>& request) {
        auto instance = makeInstance ({}, true);
        if (instance == nullptr)
            return juce::AudioBuffer<float> (2 * (decoyBus + 1), frames);
        request (*instance);
        return VST3TestHost::render (*instance, note, frames, blockSize);
    };
    const auto choose = [] (juce::AudioPluginInstance& instance) { instance.setCurrentProgram (programNamed (instance, "Long")); };

    const auto chosen = exportAfter (choose);
    const auto again = exportAfter (choose);
    const auto restored = exportAfter ([&] (juce::AudioPluginInstance& instance) {
        instance.setStateInformation (quieter.getData(), static_cast<int> (quieter.getSize()));
    });

    EXPECT_GT (chosen.getMagnitude (0, 0, blockSize), 0.1f);
    EXPECT_EQ (chosen.getMagnitude (2 * decoyBus, 0, frames), 0.0f);
    for (int channel : { 0, 1 })
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (again.getSample (channel, i), chosen.getSample (channel, i)) << "channel " << channel << " frame " << i;

    // Past the first block's gain ramp, the restored gain holds throughout.
    const float ratio = restored.getRMSLevel (0, blockSize, frames - blockSize) / chosen.getRMSLevel (0, blockSize, frames - blockSize);
    EXPECT_NEAR (ratio, std::pow (10.0f, -27.0f / 20.0f), 0.01f);
}
