#include "tests/plugin/HostWritesFixture.h"

// A program change and changes right after it, before the load could read the file: the changes hold over the
// file's settings, the latest of each wins, and a state saved during the load or after it brings them back. A
// change made before the request is not replayed: Beta keeps its own delay mix.
TEST_F (HostWritesDuringALoad, ProgramChangeKeepsTheChangesMadeAfterItsRequest)
{
    struct Case
    {
        const char* parameter;
        float first, last;
    };

    const Case cases[] { { "Gain", -30.0f, -6.0f }, { "Pan", -1.0f, 1.0f }, { "Group 2 Gain", -10.0f, -60.0f } };

    for (const auto& c : cases)
    {
        auto processor = makeWithAlpha();
        setHost (*processor, "Delay Mix", 0.7f);

        juce::MemoryBlock savedDuringTheLoad;
        {
            ModelHold hold (*processor);
            processor->setCurrentProgram (betaProgram);
            setHost (*processor, c.parameter, c.first);
            setHost (*processor, c.parameter, c.last);
            savedDuringTheLoad = stateOf (*processor);
        }
        ASSERT_TRUE (waitUntilIdle (*processor));

        auto expected = betaOwn();
        const float value = hostValue (*processor, c.parameter);
        if (juce::String (c.parameter) == "Gain")
            expected.gainDb = value;
        else if (juce::String (c.parameter) == "Pan")
            expected.pan = value;
        else
            expected.group2GainDb = value;

        expectBetaWith (*processor, expected, juce::String (c.parameter) + " after the load");

        auto reopened = makeWithAlpha();
        restore (*reopened, savedDuringTheLoad);
        ASSERT_TRUE (waitUntilIdle (*reopened));
        expectBetaWith (*reopened, expected, juce::String (c.parameter) + " saved during the load");
    }
}

// A restore applies its state; of the host's changes only those after the restore request go on top, whether the
// restore loads its instrument or only applies to the one already there.
TEST_F (HostWritesDuringALoad, RestoreAppliesItsStateThenTheChangesMadeAfterItsRequest)
{
    juce::MemoryBlock state;
    {
        auto saver = makeWithAlpha();
        saver->setCurrentProgram (betaProgram);
        ASSERT_TRUE (waitUntilIdle (*saver));
        setHost (*saver, "Gain", -20.0f);
        setHost (*saver, "Group 2 Gain", -20.0f);
        state = stateOf (*saver);
    }
    const auto savedGroupGain = savedSettings (state)->group2GainDb;

    for (const bool betaAlreadyLoaded : { false, true })
    {
        auto processor = makeWithAlpha();
        if (betaAlreadyLoaded)
        {
            processor->setCurrentProgram (betaProgram);
            ASSERT_TRUE (waitUntilIdle (*processor));
        }

        juce::MemoryBlock savedDuringTheLoad;
        {
            ModelHold hold (*processor);
            setHost (*processor, "Pan", 1.0f);
            setHost (*processor, "Group 2 Gain", 0.0f);
            restore (*processor, state);
            setHost (*processor, "Gain", -6.0f);
            savedDuringTheLoad = stateOf (*processor);
        }
        ASSERT_TRUE (waitUntilIdle (*processor));

        auto expected = betaOwn();
        expected.gainDb = hostValue (*processor, "Gain");
        expected.group2GainDb = savedGroupGain;
        const juce::String context (betaAlreadyLoaded ? "restored over Beta" : "restored from Alpha");
        expectBetaWith (*processor, expected, context);

        auto reopened = makeWithAlpha();
        restore (*reopened, savedDuringTheLoad);
        ASSERT_TRUE (waitUntilIdle (*reopened));
        expectBetaWith (*reopened, expected, context + ", saved during the restore");
    }

    // A restore whose instrument is not on this machine is saved again as it came, with the host's later changes.
    const auto elsewhere = root.getChildFile ("Elsewhere/Beta.zqx").getFullPathName();
    juce::MemoryBlock moved;
    PluginStateBlock::appendPath (moved, elsewhere);
    const auto split = PluginStateBlock::split (state.getData(), state.getSize());
    moved.append (split->settingsPart.getData(), split->settingsPart.getSize());

    auto processor = makeWithAlpha();
    restore (*processor, moved);
    setHost (*processor, "Gain", -6.0f);
    const auto saved = stateOf (*processor);
    EXPECT_EQ (PluginStateBlock::split (saved.getData(), saved.getSize())->path, elsewhere);
    ASSERT_TRUE (savedSettings (saved).has_value());
    EXPECT_EQ (savedSettings (saved)->gainDb, hostValue (*processor, "Gain"));
    EXPECT_EQ (savedSettings (saved)->group2GainDb, savedGroupGain);
}

// Changes made while a load is requested that then fails reach the engine that stays. A program change gives its
// file's settings for every change made before it, also when it supersedes a load those changes came after.
TEST_F (HostWritesDuringALoad, FailedLoadsKeepTheirChangesAndProgramChangesDropEarlierOnes)
{
    const auto change = [this] (CKVT& processor) {
        setHost (processor, "Gain", -6.0f);
        setHost (processor, "Group 2 Gain", -60.0f);
    };

    {
        // Broken is requested and superseded by Beta before either could start.
        auto processor = makeWithAlpha();
        {
            ModelHold hold (*processor);
            processor->setCurrentProgram (brokenProgram);
            change (*processor);
            processor->setCurrentProgram (betaProgram);
        }
        ASSERT_TRUE (waitUntilIdle (*processor));
        expectBetaWith (*processor, betaOwn(), "superseded before it ran");
    }

    {
        // Broken fails with nothing after it: the engine left in place has the changes, and so has a save, which
        // names Alpha, the last instrument that loaded. Beta, chosen later, plays as its file says.
        auto processor = makeWithAlpha();
        {
            ModelHold hold (*processor);
            processor->setCurrentProgram (brokenProgram);
            change (*processor);
        }
        ASSERT_TRUE (waitUntilIdle (*processor));
        ASSERT_FALSE (processor->didLastLoadSucceed());
        EXPECT_EQ (processor->getEngine().settings.gainDb.load(), hostValue (*processor, "Gain"));
        const auto saved = stateOf (*processor);
        EXPECT_EQ (PluginStateBlock::split (saved.getData(), saved.getSize())->path, alpha);
        ASSERT_TRUE (savedInstrument (saved).has_value());
        EXPECT_EQ (savedInstrument (saved)->gainDb.load(), hostValue (*processor, "Gain"));

        processor->setCurrentProgram (betaProgram);
        ASSERT_TRUE (waitUntilIdle (*processor));
        expectBetaWith (*processor, betaOwn(), "after a failed load");
    }

    {
        // A running load asks for a missing sample; while it waits the host changes settings and chooses Beta.
        const auto external = root.getChildFile ("External.zqx");
        ZqxWriter writer;
        writer.name ("External").group ("G").groupSettings ([] (ZGroupSettings& g) { g.active = 1; });
        writer.zone ("smp/a.wav", wholeSample (100)).zone ("smp/b.wav", wholeSample (100));
        writer.write (external.getFullPathName().toStdString());

        auto processor = makeWithAlpha();
        int asked = 0;
        processor->setSampleFolderChooser ([&] (const juce::String&, const juce::File&) {
            if (asked++ == 0)
            {
                change (*processor);
                processor->setCurrentProgram (betaProgram);
            }
            return juce::File();
        });
        processor->loadInstrument (-1, external.getFullPathName(), {}, false);
        ASSERT_TRUE (waitUntilIdle (*processor));
        EXPECT_EQ (asked, 1);
        expectBetaWith (*processor, betaOwn(), "superseded while it ran");
    }
}
