#include "tests/gui/EditorFixture.h"

#include <thread>

#include "gui/ControlBinding.h"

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
    EXPECT_TRUE (dialogLog->messages.isEmpty());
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
    EXPECT_EQ (name->getText(), "");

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
// is built, shown or still waiting for the screen; a box about a failed load stays.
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
}
