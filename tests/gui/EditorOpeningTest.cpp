#include "tests/gui/EditorFixture.h"

#include <thread>

#include "gui/ControlBinding.h"
#include "plugin/PluginStateBlock.h"

// What the editor does while a host builds it and right after: boxes wait for the screen, a save never waits for a
// layout build, a failed load leaves a way to the library, and the instrument's name tells a click from a double
// click.

namespace
{
    juce::Label* instrumentLabel (CKVTGUI& editor)
    {
        for (auto* label : editor.getPlayer()->getLabels())
            if (ControlBinding::idOf (*label) == juce::var (1))
                return label;
        return nullptr;
    }
}

using EditorOpening = EditorFixture;

TEST_F (EditorOpening, ALayoutErrorWaitsForTheWatchTimerAndTheEditorOnScreen)
{
    struct Case { const char* file; std::string layout; juce::String title, text; };
    const Case cases[] {
        { "empty.zqx", "", "Layout XML Format Error", {} },
        { "malformed.zqx", "<player width=\"300\"><label", "Layout XML Format Error", {} },
        { "surface.zqx", "<Surface><label 2=\"1\"/></Surface>", "Tansy Sampler Player", "No Player Node found" },
    };
    for (const auto& c : cases)
        addInstrument (c.file, c.file, c.layout);
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.file);
        processor->loadInstrument (i, {}, {}, false);
        ASSERT_TRUE (waitUntilIdle (*processor));
        dialogLog->messages.clear();
        dialogLog->messageTexts.clear();

        // Built inside the host's call, the editor shows nothing; off the screen it still waits.
        dialogLog->onScreen = false;
        auto editor = openEditor (*processor);
        EXPECT_TRUE (dialogLog->messages.isEmpty());
        editor->timerCallback (CKVTGUI::watchTimer);
        EXPECT_TRUE (dialogLog->messages.isEmpty());

        dialogLog->onScreen = true;
        editor->timerCallback (CKVTGUI::watchTimer);
        EXPECT_EQ (dialogLog->messages, juce::StringArray (c.title));
        ASSERT_EQ (dialogLog->messageTexts.size(), 1);
        if (c.text.isNotEmpty())
            EXPECT_EQ (dialogLog->messageTexts[0], c.text);
        else
            EXPECT_TRUE (dialogLog->messageTexts[0].isNotEmpty());

        editor->timerCallback (CKVTGUI::watchTimer);
        EXPECT_EQ (dialogLog->messages.size(), 1);
    }
}

// The layout's error report runs in the middle of the build: a save from another thread finishes meanwhile.
TEST_F (EditorOpening, ASaveDoesNotWaitForALayoutBuild)
{
    addInstrument ("a.zqx", "Alpha", "<player width=\"300\"><label");
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);

    juce::WaitableEvent saved;
    std::thread saver;
    bool savedDuringBuild = false;
    juce::MemoryBlock state;
    editor->getPlayer()->setErrorReporter ([&] (const juce::String&, const juce::String&) {
        saver = std::thread ([&] {
            processor->getStateInformation (state);
            saved.signal();
        });
        savedDuringBuild = saved.wait (10000);
    });
    editor->instrumentLoaded();
    ASSERT_TRUE (saver.joinable());
    saver.join();

    EXPECT_TRUE (savedDuringBuild);
    EXPECT_GT (state.getSize(), 0u);
}

// A program change that failed while no editor was open: the next editor says so once, and asks for the last
// instrument that loaded.
TEST_F (EditorOpening, AfterAFailedLoadTheEditorAsksForTheLastInstrumentThatLoaded)
{
    const auto alpha = addInstrument ("a.zqx", "Alpha", layoutOfSize (500, 260));
    const auto broken = library.getChildFile ("broken.zqx");
    ASSERT_TRUE (broken.replaceWithText ("not an instrument"));
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    processor->loadInstrument (-1, broken.getFullPathName(), {}, false);
    ASSERT_TRUE (waitUntilIdle (*processor));
    ASSERT_FALSE (processor->didLastLoadSucceed());

    auto editor = openEditor (*processor);
    editor->timerCallback (CKVTGUI::watchTimer);
    EXPECT_EQ (processor->getPendingInstrumentPath(), alpha);
    ASSERT_TRUE (waitUntilIdle (*processor));
    editor->timerCallback (CKVTGUI::watchTimer);

    EXPECT_TRUE (processor->didLastLoadSucceed());
    EXPECT_EQ (editor->getWidth(), 500);
    ASSERT_NE (instrumentLabel (*editor), nullptr);
    EXPECT_EQ (instrumentLabel (*editor)->getText(), "Alpha");
    EXPECT_EQ (dialogLog->messageTexts, juce::StringArray ("Unable to load this instrument: " + broken.getFullPathName()));

    // Shown once: neither this editor nor the next says it again.
    editor->timerCallback (CKVTGUI::watchTimer);
    editor.reset();
    editor = openEditor (*processor);
    editor->timerCallback (CKVTGUI::watchTimer);
    EXPECT_EQ (dialogLog->messages.size(), 1);
}

// A restored instrument that is gone or does not load: an editor opened afterwards asks for no other instrument,
// names the one that failed and says why, once; the save still names it. An editor that closes before it is on the
// screen leaves the box to the next one.
TEST_F (EditorOpening, AfterAFailedRestoreTheEditorKeepsTheInstrumentAndSaysWhy)
{
    const auto alpha = addInstrument ("a.zqx", "Alpha", layoutOfSize (500, 260));
    const auto broken = library.getChildFile ("broken.zqx");
    ASSERT_TRUE (broken.replaceWithText ("not an instrument"));
    struct Case { const char* name; juce::String path, shownName; };
    const Case cases[] { { "gone", root.getChildFile ("Elsewhere/Grand Piano.zqx").getFullPathName(), "Grand Piano" },
                         { "broken", broken.getFullPathName(), "broken" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dialogLog->messageTexts.clear();
        auto processor = makeProcessor();
        ASSERT_TRUE (waitUntilIdle (*processor));
        juce::MemoryBlock restored;
        restored.append (c.path.toRawUTF8(), c.path.getNumBytesAsUTF8() + 1);
        restore (*processor, restored);
        ASSERT_TRUE (waitUntilIdle (*processor));

        dialogLog->onScreen = false;
        openEditor (*processor)->timerCallback (CKVTGUI::watchTimer);
        dialogLog->onScreen = true;

        auto editor = openEditor (*processor);
        for (int tick = 0; tick < 3; ++tick)
        {
            editor->timerCallback (CKVTGUI::watchTimer);
            ASSERT_TRUE (waitUntilIdle (*processor));
        }
        EXPECT_TRUE (processor->getPendingInstrumentPath().isEmpty());
        EXPECT_TRUE (processor->getCurrentInstrumentPath().isEmpty());
        EXPECT_EQ (stateOf (*processor), restored);
        EXPECT_EQ (dialogLog->messageTexts, juce::StringArray ("Unable to load this instrument: " + c.path));
        EXPECT_EQ (editor->getWidth(), 593);
        ASSERT_NE (instrumentLabel (*editor), nullptr);
        EXPECT_EQ (instrumentLabel (*editor)->getText(), c.shownName);

        editor.reset();
        openEditor (*processor)->timerCallback (CKVTGUI::watchTimer);
        EXPECT_EQ (dialogLog->messageTexts.size(), 1);

        // The user's choice replaces it.
        editor = openEditor (*processor);
        processor->loadInstrument (0, {}, {}, false);
        ASSERT_TRUE (waitUntilIdle (*processor));
        editor->timerCallback (CKVTGUI::watchTimer);
        EXPECT_EQ (instrumentLabel (*editor)->getText(), "Alpha");
        EXPECT_EQ (PluginStateBlock::split (stateOf (*processor).getData(), stateOf (*processor).getSize())->path, alpha);
    }
}

// No instrument ever loaded: the built-in surface, whose instrument line offers the menu and the chooser.
TEST_F (EditorOpening, WithNoInstrumentLoadedTheBuiltInSurfaceOffersTheLibrary)
{
    ASSERT_TRUE (library.getChildFile ("0.zqx").replaceWithText ("not an instrument"));
    const auto beta = addInstrument ("b.zqx", "Beta", layoutOfSize (500, 260));
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    ASSERT_TRUE (processor->getCurrentInstrumentPath().isEmpty());

    auto editor = openEditor (*processor);
    editor->timerCallback (CKVTGUI::watchTimer);
    EXPECT_FALSE (processor->isLoadingInstrument());
    EXPECT_EQ (editor->getWidth(), 593);
    EXPECT_EQ (editor->getHeight(), 242);
    EXPECT_TRUE (editor->getPlayer()->isVisible());
    auto* name = instrumentLabel (*editor);
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->getText(), "0");

    dialogLog->fileAnswers = { juce::File() };
    editor->mouseDown (clickOn (*name));
    editor->mouseDown (clickOn (*name, 2));
    editor->mouseDoubleClick (clickOn (*name, 2));
    EXPECT_EQ (dialogLog->chooserTitles, juce::StringArray ("Open Instrument"));
    EXPECT_FALSE (editor->isTimerRunning (CKVTGUI::instrumentMenuTimer));

    dialogLog->menuAnswers = { 2 };
    editor->mouseDown (clickOn (*name));
    EXPECT_TRUE (editor->isTimerRunning (CKVTGUI::instrumentMenuTimer));
    editor->timerCallback (CKVTGUI::instrumentMenuTimer);
    EXPECT_EQ (dialogLog->menuSizes, juce::Array<int> ({ 2 }));
    EXPECT_EQ (processor->getPendingInstrumentPath(), beta);

    ASSERT_TRUE (waitUntilIdle (*processor));
    editor->timerCallback (CKVTGUI::watchTimer);
    EXPECT_EQ (editor->getWidth(), 500);
    ASSERT_NE (instrumentLabel (*editor), nullptr);
    EXPECT_EQ (instrumentLabel (*editor)->getText(), "Beta");
}

// Two program changes in a row: the box about the first instrument's layout closes when the second one's surface
// is built, shown or still waiting for the screen; a box about a failed load stays until the editor closes.
TEST_F (EditorOpening, ABoxAboutALayoutClosesWhenAnotherIsBuilt)
{
    addInstrument ("a.zqx", "Alpha", layoutOfSize (500, 260));
    addInstrument ("b.zqx", "Bad", "<player width=\"300\"><label");
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);
    const auto loadAndWatch = [&] (int program) {
        processor->setCurrentProgram (program);
        ASSERT_TRUE (waitUntilIdle (*processor));
        editor->timerCallback (CKVTGUI::watchTimer);
    };

    loadAndWatch (1);
    ASSERT_EQ (dialogLog->messages, juce::StringArray ("Layout XML Format Error"));
    loadAndWatch (0);
    EXPECT_EQ (dialogLog->closedMessages, juce::Array<int> (1));
    EXPECT_EQ (dialogLog->messages.size(), 1);

    dialogLog->onScreen = false;
    loadAndWatch (1);
    loadAndWatch (0);
    dialogLog->onScreen = true;
    editor->timerCallback (CKVTGUI::watchTimer);
    EXPECT_EQ (dialogLog->messages.size(), 1);

    const auto broken = library.getChildFile ("broken.zqx");
    ASSERT_TRUE (broken.replaceWithText ("not an instrument"));
    processor->loadInstrument (-1, broken.getFullPathName(), {}, false);
    ASSERT_TRUE (waitUntilIdle (*processor));
    editor->timerCallback (CKVTGUI::watchTimer);
    ASSERT_EQ (dialogLog->messages.size(), 2);
    loadAndWatch (0);
    EXPECT_EQ (dialogLog->closedMessages, juce::Array<int> (1));

    // It closes with the editor.
    editor.reset();
    EXPECT_EQ (dialogLog->closedMessages, juce::Array<int> ({ 1, 2 }));
}
