#include <gtest/gtest.h>

#include <cstring>

#include "tests/host/PluginHostFixture.h"
#include "tests/support/SoundingInstrument.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

// A state saved while restores, program changes and host changes follow one another reopens, in a new instance of
// the built module, sounding as the instance that saved it does once its requests have settled. The requests come
// while Held's load, which first looks for a missing sample on the module's own message thread, is still running,
// and each check holds whichever way the loads and requests then interleave (the processor's tests force each
// order).
namespace
{
    class SavesBetweenRequestsTest : public PluginHostFixture
    {
    protected:
        void SetUp() override
        {
            PluginHostFixture::SetUp();
            writeSoundingInstrument (library.getChildFile ("Alpha.zqx").getFullPathName().toStdString(), "Alpha", { 0 });
            writeSoundingInstrument (library.getChildFile ("Beta.zqx").getFullPathName().toStdString(), "Beta", { 1 });
            writeSoundingInstrument (library.getChildFile ("Gamma.zqx").getFullPathName().toStdString(), "Gamma", { 2 });
            ZqxWriter().magic ("ZQY ").write (library.getChildFile ("Broken.zqx").getFullPathName().toStdString());

            const auto moved = folder.root.getChildFile ("Moved");
            ASSERT_TRUE (moved.createDirectory());
            WavWriter().samples (constantSamples (100, 1, 8192)).write (moved.getChildFile ("held.wav").getFullPathName().toStdString());
            ASSERT_TRUE (folder.writeSetting ("missing folder", moved.getFullPathName()));
            ZqxWriter().name ("Held").group ("G").groupSettings ([] (ZGroupSettings& g) { g.active = 1; })
                .zone ("smp/held.wav", wholeSample (100)).zone ("smp/held.wav", wholeSample (100))
                .write (library.getChildFile ("Held.zqx").getFullPathName().toStdString());

            instance = makeInstance();
            ASSERT_NE (instance, nullptr) << host.getError();
            ASSERT_TRUE (waitForSoundOn (*instance, 0));
        }

        // The program of that name; Broken's header holds none.
        int program (const juce::String& name) const
        {
            if (name == "Broken")
                return program ({});
            for (int i = 0; i < instance->getNumPrograms(); ++i)
                if (instance->getProgramName (i) == name)
                    return i;
            ADD_FAILURE() << name;
            return -1;
        }

        // Held's load has begun once a note-on block comes out silent: processing stops while an instrument loads.
        // On a busy machine it may have ended before the first probe (then Held itself plays: its constant sample
        // never goes below zero, Alpha's tone does); the checks hold in that order too. True when the load was seen
        // running.
        bool startHeldLoad()
        {
            instance->setCurrentProgram (program ("Held"));
            enum class Heard { silence, alpha, held };
            const auto probe = [this] {
                juce::MidiBuffer note;
                note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                const auto block = VST3TestHost::render (*instance, note, blockSize, blockSize);
                if (block.getMagnitude (0, 0, blockSize) == 0.0f)
                    return Heard::silence;
                const auto range = block.findMinMax (0, 0, blockSize);
                return range.getStart() < 0.0f ? Heard::alpha : Heard::held;
            };
            auto heard = Heard::alpha;
            for (int attempt = 0; attempt < 20000 && heard == Heard::alpha; ++attempt)
                if ((heard = probe()) == Heard::alpha)
                    juce::Thread::sleep (1);
            EXPECT_NE (heard, Heard::alpha) << "Held's load neither began nor ended";
            return heard == Heard::silence;
        }

        void setGain (float dB)
        {
            auto* gain = parameterNamed (*instance, "Gain");
            ASSERT_NE (gain, nullptr);
            gain->setValueNotifyingHost ((dB + 60.0f) / 66.0f);
        }

        juce::MemoryBlock save() const
        {
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            return state;
        }

        // A saved state of Beta with the given gain.
        juce::MemoryBlock betaWithGain (float dB)
        {
            instance->setCurrentProgram (program ("Beta"));
            EXPECT_TRUE (waitForSoundOn (*instance, 2));
            setGain (dB);
            VST3TestHost::render (*instance, {}, blockSize, blockSize);
            auto state = save();
            instance->setCurrentProgram (program ("Alpha"));
            EXPECT_TRUE (waitForSoundOn (*instance, 0));
            return state;
        }

        // The same host state with the module's own block naming only the instrument's path.
        static juce::MemoryBlock pathOnly (const juce::MemoryBlock& state)
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
            auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
            if (component == nullptr)
                return {};
            juce::MemoryBlock data;
            data.fromBase64Encoding (component->getAllSubText());
            const auto* bytes = static_cast<const char*> (data.getData());
            const juce::MemoryBlock path (bytes, std::strlen (bytes) + 1);
            component->deleteAllTextElements();
            component->addTextElement (path.toBase64Encoding());
            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
            return result;
        }

        static void restore (juce::AudioPluginInstance& into, const juce::MemoryBlock& state)
        {
            into.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }

        // Once the instance plays on `channel`, a new instance given `saved` plays there at the same level, and
        // nowhere else.
        void expectReopensAsPlaying (const juce::MemoryBlock& saved, int channel)
        {
            ASSERT_TRUE (waitForSoundOn (*instance, channel));
            const auto played = rms (playNote (*instance), channel);

            auto reopened = makeInstance();
            ASSERT_NE (reopened, nullptr);
            restore (*reopened, saved);
            ASSERT_TRUE (waitForSoundOn (*reopened, channel));
            const auto heard = playNote (*reopened);
            const auto ownNote = playNote (*instance);
            for (int c : { 0, 2, 4 })
                EXPECT_NEAR (rms (heard, c), rms (ownNote, c), 0.02f * played) << c;
        }

        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
}

TEST_F (SavesBetweenRequestsTest, AProgramChangeRightAfterARestoreIsWhatASaveHolds)
{
    const auto beta = betaWithGain (-20.0f);
    startHeldLoad();
    restore (*instance, beta);
    instance->setCurrentProgram (program ("Gamma"));
    expectReopensAsPlaying (save(), 4);
}

TEST_F (SavesBetweenRequestsTest, AFailedLoadAfterARestoreSavesTheInstrumentThatLoadedLast)
{
    const auto beta = betaWithGain (-20.0f);
    const bool heldRunning = startHeldLoad();
    restore (*instance, beta);
    instance->setCurrentProgram (program ("Broken"));
    // Behind Held's load, Broken's waits: a save meanwhile names it. (Once Held's load has ended, Broken's may fail
    // before the save.)
    if (heldRunning)
    {
        EXPECT_TRUE (savedPath (save()).endsWith ("Broken.zqx"));
    }

    // Once Broken has failed, a save names the instrument that loaded last: Alpha, Held when its load ended before
    // the program change came (its search found the sample at once), or Beta when the restore's load did too.
    ASSERT_TRUE (VST3TestHost::runUntil ([this] { return ! savedPath (save()).endsWith ("Broken.zqx"); }));
    const auto afterFailure = save();
    const bool betaLoaded = savedPath (afterFailure).endsWith ("Beta.zqx");
    EXPECT_TRUE (betaLoaded || savedPath (afterFailure).endsWith ("Alpha.zqx") || savedPath (afterFailure).endsWith ("Held.zqx"))
        << savedPath (afterFailure);

    startHeldLoad();
    instance->setCurrentProgram (program ("Gamma"));
    expectReopensAsPlaying (save(), 4);

    auto reopened = makeInstance();
    ASSERT_NE (reopened, nullptr);
    restore (*reopened, afterFailure);
    ASSERT_TRUE (waitForSoundOn (*reopened, betaLoaded ? 2 : 0));
}

TEST_F (SavesBetweenRequestsTest, APathOnlyRestoreOfTheRestoredInstrumentKeepsTheEarlierRestore)
{
    const auto beta = betaWithGain (-20.0f);
    startHeldLoad();
    restore (*instance, beta);
    restore (*instance, pathOnly (beta));
    const auto saved = save();
    expectReopensAsPlaying (saved, 2);

    // At -20 dB, as the first restore has it.
    setGain (0.0f);
    const auto own = rms (playNote (*instance), 2);
    auto reopened = makeInstance();
    restore (*reopened, saved);
    ASSERT_TRUE (waitForSoundOn (*reopened, 2));
    EXPECT_NEAR (rms (playNote (*reopened), 2) / own, juce::Decibels::decibelsToGain (-20.0f), 0.01f);
}

TEST_F (SavesBetweenRequestsTest, APathOnlyRestoreKeepsTheHostsLaterChanges)
{
    const auto beta = betaWithGain (0.0f);
    startHeldLoad();
    restore (*instance, pathOnly (beta));
    setGain (-10.5f);
    VST3TestHost::render (*instance, {}, blockSize, blockSize);
    const auto saved = save();
    expectReopensAsPlaying (saved, 2);

    setGain (0.0f);
    const auto own = rms (playNote (*instance), 2);
    auto reopened = makeInstance();
    restore (*reopened, saved);
    ASSERT_TRUE (waitForSoundOn (*reopened, 2));
    EXPECT_NEAR (rms (playNote (*reopened), 2) / own, juce::Decibels::decibelsToGain (-10.5f), 0.02f);
}
