/*
 * Tests how the CKVT processor turns a library folder of .zqx instruments into host programs, and
 * how it loads them on request. Each test builds files under the fixture's library and root
 * folders and makes a processor. Most then wait for its background load to go idle before they
 * inspect paths, program names and the engine. Requests made with loadInstrument or
 * setCurrentProgram are asynchronous. getPendingInstrumentPath shows the latest accepted request,
 * while getCurrentInstrumentPath reflects the last finished load and is empty after a failure.
 * Holding CKVT::ModelAccess keeps a load from running, so requests made meanwhile stay in the
 * loading state.
 */
#include "tests/plugin/ProcessorFixture.h"

#include "plugin/InstrumentLibrary.h"
#include "plugin/PluginPaths.h"
#include "plugin/PluginStateBlock.h"
#include "tests/support/ZqxWriter.h"

using CKVTLibrary = ProcessorFixture;

TEST_F (CKVTLibrary, EmptyLibraryOffersNoProgramsAndSavesNothing)
{
    // No instrument has been added, so the one folder stored here holds nothing to scan.
    storeLibrarySetting (library.getFullPathName());
    auto processor = makeProcessor();

    EXPECT_EQ (processor->getNumPrograms(), 0);
    // With no programs at all the current program reads 0, unlike the -1 reported after a failed
    // load.
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // Negative and out-of-range indices give an empty name rather than failing.
    for (const int index : { -1, 0, 1, 100 })
        EXPECT_EQ (processor->getProgramName (index), juce::String()) << index;
    EXPECT_FALSE (processor->isLoadingInstrument());
    EXPECT_TRUE (processor->getCurrentInstrumentPath().isEmpty());
}

TEST_F (CKVTLibrary, ProgramsFollowTheLibraryOrderAndHeaderNames)
{
    // The order checked below ignores case (bad before Organ), compares numbers by value (piano 2
    // before Piano 10), and includes files found in nested subfolders.
    const auto organ = addInstrument ("Organ.zqx", "The Organ");
    const auto piano2 = addInstrument ("piano 2.zqx", "Piano Two");
    const auto piano10 = addInstrument ("Piano 10.zqx", "Piano Ten");
    const auto deep = addInstrument ("Sub/Deep/x.zqx", "Deep");
    // A file with the wrong magic is still listed as a program, but it has no readable header, so
    // its name is empty.
    ZqxWriter().magic ("NOPE").write (library.getChildFile ("bad.zqx").getFullPathName().toStdString());

    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));

    const auto paths = processor->getInstrumentPaths();
    ASSERT_EQ (paths.size(), 5);
    EXPECT_EQ (paths[0], library.getChildFile ("bad.zqx").getFullPathName());
    EXPECT_EQ (paths[1], organ);
    EXPECT_EQ (paths[2], piano2);
    EXPECT_EQ (paths[3], piano10);
    EXPECT_EQ (paths[4], deep);

    const juce::String names[] { {}, "The Organ", "Piano Two", "Piano Ten", "Deep" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (processor->getProgramName (i), names[i]) << i;

    // The first instrument is the damaged one: its load fails and no program is current.
    EXPECT_FALSE (processor->didLastLoadSucceed());
    // A failed load gives -1, not 0, so the host shows no program as chosen.
    EXPECT_EQ (processor->getCurrentProgram(), -1);
    EXPECT_TRUE (processor->getCurrentInstrumentPath().isEmpty());

    // The program index is the position in the sorted list, so 3 selects Piano 10.
    processor->setCurrentProgram (3);
    ASSERT_TRUE (waitUntilIdle (*processor));
    EXPECT_TRUE (processor->didLastLoadSucceed());
    EXPECT_EQ (processor->getCurrentInstrumentPath(), piano10);
    EXPECT_EQ (processor->getCurrentProgram(), 3);
    EXPECT_EQ (processor->getCurrentInstrumentIndex(), 3);
    EXPECT_EQ (processor->getEngine().name, "Piano Ten");
}

TEST_F (CKVTLibrary, StoredLibrarySettingIsTakenOnlyWhenItNamesOneExistingFolder)
{
    addInstrument ("Alpha.zqx", "Alpha");
    // The semicolon is the folder-list separator, so this folder only counts as one when stored in
    // quoted form.
    const auto semi = root.getChildFile ("Semi;colon");
    semi.createDirectory();
    writeSoundingInstrument (semi.getChildFile ("S.zqx").getFullPathName().toStdString(), "S", { 0 });
    // Never created, so a setting naming it points at no existing folder.
    const auto deleted = root.getChildFile ("Deleted");

    // Fallback folder used whenever the stored setting is rejected; it holds no instruments here,
    // hence zero programs in those cases.
    const auto defaultFolder = PluginPaths::defaultLibraryFolder (PluginPaths::getPluginModuleFile()).getFullPathName();

    struct Case
    {
        juce::String stored;
        juce::String expectedFolder;  // the single folder scanned
        int expectedPrograms;
        bool storedAfterwards;       // the scan stored its (quoted) folder again
    };

    // Only a single existing folder is accepted, in plain or quoted form; a missing folder, a
    // two-folder list, a file and an empty string all fall back to the default folder and leave
    // the stored text as it was.
    const Case cases[] {
        { library.getFullPathName(), library.getFullPathName(), 1, true },
        { InstrumentLibrary::quoteFolder (semi.getFullPathName()), semi.getFullPathName(), 1, true },
        { deleted.getFullPathName(), defaultFolder, 0, false },
        { library.getFullPathName() + ";" + semi.getFullPathName(), defaultFolder, 0, false },
        { library.getChildFile ("Alpha.zqx").getFullPathName(), defaultFolder, 0, false },
        { {}, defaultFolder, 0, false },
    };

    for (const auto& c : cases)
    {
        storeLibrarySetting (c.stored);
        {
            // The processor lives only inside this block, so the stored setting below is read
            // after it has been destroyed.
            auto processor = makeProcessor();
            ASSERT_TRUE (waitUntilIdle (*processor));
            EXPECT_EQ (InstrumentLibrary::splitFolderList (processor->getInstrumentFolderSpec()),
                       juce::StringArray (c.expectedFolder)) << c.stored;
            EXPECT_EQ (processor->getNumPrograms(), c.expectedPrograms) << c.stored;
        }
        // An accepted folder is stored again in its quoted form; a rejected setting is kept
        // exactly as written.
        EXPECT_EQ (storedLibrarySetting(), c.storedAfterwards ? InstrumentLibrary::quoteFolder (c.expectedFolder) : c.stored)
            << c.stored;
    }
}

TEST_F (CKVTLibrary, ScanWritesTheFolderListAtOnceOnlyWhenItFindsInstruments)
{
    addInstrument ("Alpha.zqx", "Alpha");
    const auto other = root.getChildFile ("Other");
    other.createDirectory();
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    const auto alpha = processor->getCurrentInstrumentPath();

    // A folder without instruments is not taken: the setting keeps the library, and the loaded
    // instrument stays but is no longer in the list, so its index is -1.
    processor->scanInstrumentFolders (other.getFullPathName());
    EXPECT_EQ (processor->getNumPrograms(), 0);
    EXPECT_EQ (storedLibrarySetting(), library.getFullPathName());
    EXPECT_EQ (processor->getCurrentInstrumentPath(), alpha);  // the loaded instrument stays
    EXPECT_EQ (processor->getCurrentInstrumentIndex(), -1);

    writeSoundingInstrument (other.getChildFile ("B.zqx").getFullPathName().toStdString(), "B", { 0 });
    // Spaces around the separator are kept: the stored setting must match this text exactly.
    const auto list = " " + library.getFullPathName() + " ; " + other.getFullPathName();
    processor->scanInstrumentFolders (list);
    EXPECT_EQ (storedLibrarySetting(), list);  // written before any save timer could fire
    EXPECT_EQ (processor->getNumPrograms(), 2);
    // Lets the processor go idle before it is destroyed at the end of the test.
    ASSERT_TRUE (waitUntilIdle (*processor));
}

TEST_F (CKVTLibrary, RequestsResolveByIndexOrPathAndSkipThePendingOne)
{
    const auto alpha = addInstrument ("Alpha.zqx", "Alpha");
    const auto beta = addInstrument ("Beta.zqx", "Beta");
    const auto outside = root.getChildFile ("Outside.zqx").getFullPathName();
    writeSoundingInstrument (outside.toStdString(), "Outside", { 0 });

    struct Case
    {
        const char* name;
        int index;
        juce::String path;
        juce::String expectedPath;   // current afterwards
        int expectedIndex;
        bool expectLoad;              // the pending path changes
    };

    // Starting with Alpha current, index 1 loads Beta; asking for Beta again by index or by path
    // is skipped because it is already pending; index 7 or -1 with no path does nothing; a path
    // outside the library loads with index -1; and a path is used in preference to the index.
    const Case cases[] {
        { "index of another", 1, {}, beta, 1, true },
        { "the pending one again", 1, {}, beta, 1, false },
        { "pending by path", -1, beta, beta, 1, false },
        { "index outside the list", 7, {}, beta, 1, false },
        { "negative index", -1, {}, beta, 1, false },
        { "path outside the library", -1, outside, outside, -1, true },
        { "path in other case", -1, alpha.toUpperCase(), alpha, 0, true },
        { "path wins over index", 1, alpha, alpha, 0, true },
    };

    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    ASSERT_EQ (processor->getCurrentInstrumentPath(), alpha);

    for (const auto& c : cases)
    {
        // A load counts as started when the pending path differs from what it was before the
        // request.
        const auto pendingBefore = processor->getPendingInstrumentPath();
        processor->loadInstrument (c.index, c.path, {}, false);
        ASSERT_TRUE (waitUntilIdle (*processor)) << c.name;

        EXPECT_EQ (processor->getPendingInstrumentPath() != pendingBefore, c.expectLoad) << c.name;
        if (c.path == alpha.toUpperCase())
        {
            // Only a file system that ignores case can open it; a failed load leaves nothing pending.
            EXPECT_EQ (processor->getPendingInstrumentPath(), processor->didLastLoadSucceed() ? c.path : juce::String()) << c.name;
            continue;
        }
        EXPECT_EQ (processor->getCurrentInstrumentPath(), c.expectedPath) << c.name;
        EXPECT_EQ (processor->getCurrentInstrumentIndex(), c.expectedIndex) << c.name;
    }
}

// After a failed load no program is current and the save keeps the last instrument that played; choosing the
// failed instrument or the previous one again loads it.
TEST_F (CKVTLibrary, FailedLoadLeavesNoProgramCurrentAndEitherProgramCanBeChosenAgain)
{
    const auto alpha = addInstrument ("Alpha.zqx", "Alpha");
    const auto broken = library.getChildFile ("Broken.zqx");
    // A header magic other than the expected one makes this file fail to load.
    ZqxWriter().magic ("ZQY ").write (broken.getFullPathName().toStdString());

    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    ASSERT_EQ (processor->getCurrentInstrumentPath(), alpha);

    // A damaged file and a file that does not exist must both fail in the same way.
    for (const auto& path : { broken.getFullPathName(), root.getChildFile ("missing.zqx").getFullPathName() })
    {
        processor->loadInstrument (-1, path, {}, false);
        ASSERT_TRUE (waitUntilIdle (*processor));
        EXPECT_FALSE (processor->didLastLoadSucceed()) << path;
        EXPECT_TRUE (processor->getCurrentInstrumentPath().isEmpty()) << path;
        EXPECT_EQ (processor->getCurrentInstrumentIndex(), -1) << path;
        EXPECT_EQ (processor->getCurrentProgram(), -1) << path;
        // The saved state still names Alpha, the last instrument that played, not the one that
        // failed.
        EXPECT_EQ (PluginStateBlock::split (stateOf (*processor).getData(), stateOf (*processor).getSize())->path, alpha) << path;

        {
            // The engine held as a load holds it: the request is still loading when it is looked at.
            const CKVT::ModelAccess hold (*processor);
            ASSERT_TRUE (hold.granted());
            // After the failure nothing is pending, so the same path is not skipped as a duplicate
            // and is accepted as a new request.
            processor->loadInstrument (-1, path, {}, false);
            EXPECT_TRUE (processor->isLoadingInstrument()) << path;
        }
        ASSERT_TRUE (waitUntilIdle (*processor));

        // The chosen program is reported at once, before the load has finished.
        processor->setCurrentProgram (0);
        EXPECT_EQ (processor->getCurrentProgram(), 0) << path;
        ASSERT_TRUE (waitUntilIdle (*processor));
        EXPECT_TRUE (processor->didLastLoadSucceed()) << path;
        EXPECT_EQ (processor->getCurrentInstrumentPath(), alpha) << path;
    }
}

TEST_F (CKVTLibrary, NewerRequestSupersedesOlderOnes)
{
    // Long samples: a superseded load that has begun stops at one of its many progress reports.
    std::vector<juce::String> paths;
    for (int i = 0; i < 4; ++i)
        paths.push_back (addInstrument ("Big " + juce::String (i) + ".zqx", "Big " + juce::String (i), { 0, 1, 2, 3 }, 441000));

    // The requests pile up while the engine is held, as a running load holds it.
    auto processor = makeProcessor();
    // The first instrument loads on creation; the longer timeout allows for the large samples.
    ASSERT_TRUE (waitUntilIdle (*processor, 60000));
    {
        const CKVT::ModelAccess hold (*processor);
        ASSERT_TRUE (hold.granted());
        // Requests for instruments 1 to 3 are made while the first load's engine is held.
        for (std::size_t i = 1; i < paths.size(); ++i)
        {
            processor->loadInstrument (-1, paths[i], {}, false);
            EXPECT_TRUE (processor->isLoadingInstrument());
        }
    }

    ASSERT_TRUE (waitUntilIdle (*processor, 60000));
    EXPECT_FALSE (processor->isLoadingInstrument());
    // Only the newest request, Big 3, ends up loaded.
    EXPECT_EQ (processor->getCurrentInstrumentPath(), paths.back());
    EXPECT_EQ (processor->getEngine().name, "Big 3");
}

TEST_F (CKVTLibrary, DestroyingTheProcessorWhileALoadRunsIsSafe)
{
    for (int i = 0; i < 3; ++i)
        addInstrument ("Big " + juce::String (i) + ".zqx", "Big", { 0, 1, 2, 3, 4, 5, 6, 7 }, 441000);

    // Destroyed at different points of the first loads: queued, just started, running.
    for (int round = 0; round < 3; ++round)
    {
        auto processor = makeProcessor();
        // Two requests are queued right after creation, while the first load is still starting.
        processor->setCurrentProgram (1);
        processor->setCurrentProgram (2);
        // Sleeping 0, 5 and then 10 ms moves the destruction to a later point of the running loads
        // in each round.
        juce::Thread::sleep (round * 5);
        processor.reset();
    }

    // The engine's process-wide worker and tables are intact: a new processor loads and plays.
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor, 60000));
    EXPECT_TRUE (processor->didLastLoadSucceed());
    // Eight groups match the eight outputs given to each instrument above.
    EXPECT_EQ (processor->getEngine().getNumGroups(), 8);
}
