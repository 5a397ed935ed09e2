#include "tests/plugin/HostWritesFixture.h"

// A state saved while restores, program changes and host changes follow one another reopens, in a new instance,
// as the instance that saved it plays once its requests have settled. Each test holds the engine's model on
// another thread while it makes its requests, so that no load can start before the save.
class SavesBetweenRequests : public HostWritesDuringALoad
{
protected:
    // A state of Beta with its gain and group 2's gain as given.
    juce::MemoryBlock betaStateWith (float gainDb, float group2GainDb)
    {
        auto saver = makeWithAlpha();
        saver->setCurrentProgram (betaProgram);
        EXPECT_TRUE (waitUntilIdle (*saver));
        setHost (*saver, "Gain", gainDb);
        setHost (*saver, "Group 2 Gain", group2GainDb);
        return stateOf (*saver);
    }

    juce::MemoryBlock pathOnly (const juce::String& path)
    {
        juce::MemoryBlock block;
        PluginStateBlock::appendPath (block, path);
        return block;
    }

    // Once the processor is idle, a new instance given `saved` holds the same instrument with the same settings.
    void expectReopensAsPlaying (CKVT& processor, const juce::MemoryBlock& saved, const juce::String& context)
    {
        SCOPED_TRACE (context.toStdString());
        ASSERT_TRUE (waitUntilIdle (processor));
        auto reopened = makeWithAlpha();
        restore (*reopened, saved);
        ASSERT_TRUE (waitUntilIdle (*reopened));

        ASSERT_EQ (reopened->getCurrentInstrumentPath(), processor.getCurrentInstrumentPath());
        const auto& played = processor.getEngine();
        const auto& restored = reopened->getEngine();
        EXPECT_EQ (restored.settings.gainDb.load(), played.settings.gainDb.load());
        EXPECT_EQ (restored.settings.pan.load(), played.settings.pan.load());
        EXPECT_EQ (restored.settings.delayMix.load(), played.settings.delayMix.load());
        ASSERT_EQ (restored.getNumGroups(), played.getNumGroups());
        for (int g = 0; g < played.getNumGroups(); ++g)
            EXPECT_EQ (restored.getGroup (g)->settings.gainDb.load(), played.getGroup (g)->settings.gainDb.load()) << g;
    }
};

// A program change right after a restore: Alpha plays with its own settings, and saves name it, during its load
// and after.
TEST_F (SavesBetweenRequests, ProgramChangeAfterARestoreIsWhatIsSaved)
{
    const auto betaState = betaStateWith (-20.0f, -20.0f);
    auto processor = makeWithAlpha();
    setHost (*processor, "Gain", -3.0f);
    processor->setCurrentProgram (betaProgram);
    ASSERT_TRUE (waitUntilIdle (*processor));

    juce::MemoryBlock during;
    {
        ModelHold hold (*processor);
        restore (*processor, betaState);
        processor->setCurrentProgram (0);
        during = stateOf (*processor);
    }
    EXPECT_EQ (PluginStateBlock::split (during.getData(), during.getSize())->path, alpha);
    expectReopensAsPlaying (*processor, during, "saved during Alpha's load");
    EXPECT_EQ (processor->getCurrentInstrumentPath(), alpha);
    EXPECT_EQ (processor->getEngine().settings.gainDb.load(), makeWithAlpha()->getEngine().settings.gainDb.load());
    expectReopensAsPlaying (*processor, stateOf (*processor), "saved after it");
}

// A restore superseded by a program change to a file that fails: a save names the instrument that loaded last, not
// the restored one, which never loaded; a later program change is saved as itself.
TEST_F (SavesBetweenRequests, FailedLoadAfterARestoreDoesNotSaveTheRestoredInstrument)
{
    const auto betaState = betaStateWith (-20.0f, -20.0f);
    auto processor = makeWithAlpha();
    {
        ModelHold hold (*processor);
        restore (*processor, betaState);
        processor->setCurrentProgram (brokenProgram);
    }
    ASSERT_TRUE (waitUntilIdle (*processor));
    ASSERT_FALSE (processor->didLastLoadSucceed());
    const auto afterFailure = stateOf (*processor);
    EXPECT_EQ (PluginStateBlock::split (afterFailure.getData(), afterFailure.getSize())->path, alpha);

    juce::MemoryBlock during;
    {
        ModelHold hold (*processor);
        processor->setCurrentProgram (betaProgram);
        setHost (*processor, "Pan", 1.0f);
        during = stateOf (*processor);
    }
    EXPECT_EQ (PluginStateBlock::split (during.getData(), during.getSize())->path, beta);
    expectReopensAsPlaying (*processor, during, "saved during Beta's load");
    auto expected = betaOwn();
    expected.pan = 1.0f;
    expectBetaWith (*processor, expected, "Beta after the failure");
}

// A restore with settings, then at once a state of the same instrument that names only its path: the second asks
// for nothing new, so the first one's settings play and are saved.
TEST_F (SavesBetweenRequests, PathOnlyRestoreOfTheRequestedInstrumentKeepsTheEarlierRestore)
{
    const auto betaState = betaStateWith (-3.0f, -20.0f);
    for (const bool betaAlreadyLoaded : { false, true })
    {
        auto processor = makeWithAlpha();
        if (betaAlreadyLoaded)
        {
            processor->setCurrentProgram (betaProgram);
            ASSERT_TRUE (waitUntilIdle (*processor));
        }

        juce::MemoryBlock during;
        {
            ModelHold hold (*processor);
            restore (*processor, betaState);
            restore (*processor, pathOnly (beta));
            during = stateOf (*processor);
        }
        const juce::String context (betaAlreadyLoaded ? "over Beta" : "from Alpha");
        expectReopensAsPlaying (*processor, during, "saved during the restore, " + context);
        auto expected = betaOwn();
        expected.gainDb = -3.0f;
        expected.group2GainDb = -20.0f;
        expectBetaWith (*processor, expected, context);
    }
}

// A state that names only its path, and a host change right after it: the change plays and is saved on top of the
// file's own settings.
TEST_F (SavesBetweenRequests, PathOnlyRestoreKeepsTheHostChangesMadeAfterIt)
{
    auto processor = makeWithAlpha();
    setHost (*processor, "Delay Mix", 0.7f);
    juce::MemoryBlock during;
    {
        ModelHold hold (*processor);
        restore (*processor, pathOnly (beta));
        setHost (*processor, "Gain", -10.5f);
        during = stateOf (*processor);
    }
    expectReopensAsPlaying (*processor, during, "saved during the restore");
    auto expected = betaOwn();
    expected.gainDb = hostValue (*processor, "Gain");
    expectBetaWith (*processor, expected, "after the restore");
}

// A program change to the instrument in place loads nothing; a host change made before it is not replayed by the
// next program change, which gives its file's settings.
TEST_F (SavesBetweenRequests, ProgramChangeToTheCurrentProgramLeavesNothingForTheNextLoad)
{
    auto processor = makeWithAlpha();
    setHost (*processor, "Gain", -6.0f);
    processor->setCurrentProgram (0);
    ASSERT_TRUE (waitUntilIdle (*processor));
    EXPECT_EQ (processor->getEngine().settings.gainDb.load(), hostValue (*processor, "Gain"));

    juce::MemoryBlock during;
    {
        ModelHold hold (*processor);
        processor->setCurrentProgram (betaProgram);
        during = stateOf (*processor);
    }
    expectReopensAsPlaying (*processor, during, "saved during Beta's load");
    expectBetaWith (*processor, betaOwn(), "Beta");
}
