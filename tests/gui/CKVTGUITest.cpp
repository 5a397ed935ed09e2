/*
 * Tests for the plugin editor, built on EditorFixture. Each test adds instruments with their
 * layouts, makes a processor, waits for its load to finish and opens an editor. The tests then
 * call the editor's handlers, timers and watchProcessor directly, so each step happens exactly
 * when the test chooses. Choosers and menus take their answers in queue order from dialogLog,
 * which also records their titles, start folders, sizes, messages and opened links for the checks.
 * Two helpers find a player's knob or label by the id that ControlBinding gives it.
 */
#include "tests/gui/EditorFixture.h"

#include "engine/ZGroup.h"
#include "gui/ControlBinding.h"
#include "gui/ControlId.h"

namespace
{
    // Searches in the player's order and returns the first knob whose bound id equals the number,
    // or null when none does.
    juce::Slider* knobWithId (CPlayerGUI& player, int id)
    {
        for (auto* knob : player.getKnobs())
            if (ControlBinding::idOf (*knob) == juce::var (id))
                return knob;
        return nullptr;
    }

    juce::String labelText (CPlayerGUI& player, int id)
    {
        for (auto* label : player.getLabels())
            if (ControlBinding::idOf (*label) == juce::var (id))
                return label->getText();
        return "<none>";
    }
}

using Editor = EditorFixture;

TEST_F (Editor, EmptyLibraryPromptsForAFolderAndShowsThePlayerOnceItLoads)
{
    auto processor = makeProcessor();
    EXPECT_TRUE (processor->hasEditor());
    {
        // The editor from the host's path is a CKVTGUI. It is destroyed at the end of this block,
        // before the test opens its own editor.
        std::unique_ptr<juce::AudioProcessorEditor> hosted (processor->createEditorIfNeeded());
        EXPECT_NE (dynamic_cast<CKVTGUI*> (hosted.get()), nullptr);
    }
    auto editor = openEditor (*processor);

    // With no instrument loaded, the editor keeps its default 600 by 250 size.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 600, 250));
    auto* panel = editor->getNoInstrumentPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_FALSE (editor->getPlayer()->isVisible());
    ASSERT_EQ (panel->getNumChildComponents(), 2);
    auto* label = dynamic_cast<juce::Label*> (panel->getChildComponent (0));
    auto* button = dynamic_cast<juce::TextButton*> (panel->getChildComponent (1));
    ASSERT_TRUE (label != nullptr && button != nullptr);
    EXPECT_EQ (label->getText(), "Cannot find any instruments.");
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 0, 600, 190));
    EXPECT_EQ (button->getButtonText(), "Choose folder...");
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (225, 110, 150, 30));
    // The pixel at (2, 2) shows the light grey background behind the panel.
    EXPECT_EQ (editor->createComponentSnapshot (editor->getLocalBounds()).getPixelAt (2, 2), juce::Colour (0xFFD3D3D3));

    // Cancelled, then a folder that does not exist: nothing. Then a folder with an instrument.
    const auto other = root.getChildFile ("Other");
    addInstrument ("../Other/Found.zqx", "Found", layoutOfSize (420, 310));
    // Each click uses one answer in turn: a cancelled chooser (an empty File), a folder that does
    // not exist, and then the folder that holds Found.zqx.
    dialogLog->fileAnswers = { juce::File(), root.getChildFile ("Missing"), other };
    for (int i = 0; i < 3; ++i)
        button->triggerClick();
    // Pumps the message loop for 20 ms so that work posted by the clicks runs before the log is
    // checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    const char* const title = "Locate instrument folder";
    EXPECT_EQ (dialogLog->chooserTitles, juce::StringArray ({ title, title, title }));
    // Only the first chooser's start folder is checked, and it is the user's home directory.
    EXPECT_EQ (dialogLog->chooserStarts[0],
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());

    ASSERT_TRUE (waitUntilIdle (*processor));
    // The editor notices the finished load only through watchProcessor. It then hides the panel,
    // shows the player and takes the layout's 420 by 310 size.
    editor->watchProcessor();
    EXPECT_FALSE (panel->isVisible());
    EXPECT_TRUE (editor->getPlayer()->isVisible());
    EXPECT_EQ (editor->getWidth(), 420);
    EXPECT_EQ (editor->getHeight(), 310);
    EXPECT_EQ (labelText (*editor->getPlayer(), 1), "Found");
}

TEST_F (Editor, TakesEachLayoutsSizeWithinBoundsAndRebuildsAfterEveryLoad)
{
    struct Case { const char* file; std::string layout; int width, height; bool built; };
    // The cases cover a layout that does not parse, which keeps the default size and builds
    // nothing. They also cover a zero or negative size, which falls back to 600 by 250 but still
    // builds. The last is a 100000 wide layout, which is limited to maximumSurfaceSide while its
    // 200 height stands.
    const Case cases[] {
        { "0.zqx", "<not a layout", 600, 250, false },
        { "a.zqx", layoutOfSize (400, 300), 400, 300, true },
        { "b.zqx", layoutOfSize (0, -5), 600, 250, true },
        { "c.zqx", layoutOfSize (100000, 200), CPlayerGUI::maximumSurfaceSide, 200, true },
    };
    juce::StringArray paths;
    for (const auto& c : cases)
        paths.add (addInstrument (c.file, c.file, c.layout));

    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.file);
        // Index i is expected to load paths[i], which the check on the current path confirms.
        processor->loadInstrument (i, {}, {}, false);
        ASSERT_TRUE (waitUntilIdle (*processor));
        editor->watchProcessor();

        // A surface that did not build says so, and still offers the library from a click anywhere on it.
        if (! c.built)
        {
            // A failed build reports one message.
            EXPECT_EQ (dialogLog->messages.size(), 1);
            // A click does not open the menu by itself. The instrument menu timer opens it, and
            // the menu lists the 4 instruments that were added.
            editor->mouseDown (clickOn (*editor->getPlayer()));
            EXPECT_TRUE (dialogLog->menuSizes.isEmpty());
            editor->timerCallback (CKVTGUI::instrumentMenuTimer);
            EXPECT_EQ (dialogLog->menuSizes, juce::Array<int> ({ 4 }));
        }

        EXPECT_EQ (processor->getCurrentInstrumentPath(), paths[i]);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        // The meter timer runs after every load, whether the layout built or not.
        EXPECT_TRUE (editor->isTimerRunning (CKVTGUI::meterTimer));
        // Each instrument is named after its file, so label 1 shows that file name only when the
        // surface was built.
        EXPECT_EQ (labelText (*editor->getPlayer(), 1), c.built ? juce::String (c.file) : "<none>");
    }

}

TEST_F (Editor, OverlayCoversTheEditorOnlyWhileALoadOutlastsItsDelay)
{
    addInstrument ("a.zqx", "Alpha", layoutOfSize (500, 260));
    addInstrument ("b.zqx", "Beta", layoutOfSize (520, 270));
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);
    auto& overlay = editor->getLoadingOverlay();

    // The hold keeps the load below from finishing until it is released, so the load stays
    // pending.
    EngineHold hold (*processor);
    processor->loadInstrument (1, {}, {}, false);
    editor->watchProcessor();
    // The overlay is not shown at once; a timer is started to show it later.
    EXPECT_TRUE (editor->isTimerRunning (CKVTGUI::overlayTimer));
    EXPECT_FALSE (overlay.isVisible());

    // Edits and refreshes wait for the load: the engine is not touched.
    auto* gain = knobWithId (*editor->getPlayer(), 2);
    ASSERT_NE (gain, nullptr);
    gain->setValue (0.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->getEngine().settings.gainDb, 0.0f);
    // The gain is changed in the engine directly, and the refresh that follows leaves the knob at
    // 0, so refreshes skip the engine while the load runs.
    processor->getEngine().settings.gainDb = 6.0f;
    editor->handleAsyncUpdate();
    EXPECT_EQ (gain->getValue(), 0.0);
    // A click on the group label opens no menu during a load.
    editor->mouseDown (clickOn (*controlWithId (editor->getPlayer()->getLabels(), 2)));
    EXPECT_TRUE (dialogLog->menuSizes.isEmpty());

    // An editor opened now shows the overlay at once.
    {
        auto second = openEditor (*processor);
        // An editor opened during the load shows the overlay at once, over its default 600 by 250
        // bounds.
        EXPECT_TRUE (second->getLoadingOverlay().isVisible());
        EXPECT_EQ (second->getLoadingOverlay().getBounds(), juce::Rectangle<int> (0, 0, 600, 250));
    }

    // Firing the timer by hand shows the overlay over the whole editor and stops the timer.
    editor->timerCallback (CKVTGUI::overlayTimer);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), editor->getLocalBounds());
    EXPECT_FALSE (editor->isTimerRunning (CKVTGUI::overlayTimer));

    // Once the hold is released the load finishes. watchProcessor then hides the overlay and takes
    // the 520 width of the Beta layout.
    hold.release();
    ASSERT_TRUE (waitUntilIdle (*processor));
    editor->watchProcessor();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (labelText (*editor->getPlayer(), 1), "Beta");
    EXPECT_EQ (editor->getWidth(), 520);

    // After the load the overlay timer shows nothing.
    editor->showLoadingOverlayAfter (0);
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (Editor, LabelsOpenTheMenusAndTheOpenChooserRemembersItsFolder)
{
    const auto alpha = addInstrument ("a.zqx", "Alpha", layoutOfSize (500, 260));
    addInstrument ("b.zqx", "Beta", layoutOfSize (500, 260));
    const auto elsewhere = addInstrument ("../Elsewhere/e.zqx", "Else", layoutOfSize (500, 260));
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);
    auto& player = *editor->getPlayer();
    auto& engine = processor->getEngine();

    // Label 2 shows the current group; label 3 lists each active group followed by a space.
    EXPECT_EQ (labelText (player, 2), "A");
    EXPECT_EQ (labelText (player, 3), "A B C ");

    // The group label: choosing the third group leaves it the only active and current group.
    dialogLog->menuAnswers = { 3 };
    editor->mouseDown (clickOn (*controlWithId (player.getLabels(), 2)));
    EXPECT_EQ (engine.getCurrentGroupIndex(), 2);
    EXPECT_FALSE (engine.isGroupActive (engine.getGroup (0)));
    EXPECT_TRUE (engine.isGroupActive (engine.getGroup (2)));
    // Label 3 changes only after handleAsyncUpdate runs.
    editor->handleAsyncUpdate();
    EXPECT_EQ (labelText (player, 3), "C ");

    // A double-click on the group label does nothing; on the instrument label it opens the chooser.
    editor->mouseDoubleClick (clickOn (*controlWithId (player.getLabels(), 2)));
    EXPECT_TRUE (dialogLog->chooserTitles.isEmpty());

    // The first answer picks a file outside the library and the second cancels. The second chooser
    // starts in the folder of the first choice.
    dialogLog->fileAnswers = { juce::File (elsewhere), juce::File() };
    editor->mouseDoubleClick (clickOn (*controlWithId (player.getLabels(), 1)));
    editor->mouseDoubleClick (clickOn (*controlWithId (player.getLabels(), 1)));
    EXPECT_EQ (dialogLog->chooserTitles, juce::StringArray ({ "Open Instrument", "Open Instrument" }));
    EXPECT_EQ (dialogLog->chooserStarts[1], juce::File (elsewhere).getParentDirectory().getFullPathName());
    // A file picked from outside the library becomes the pending load.
    EXPECT_EQ (processor->getPendingInstrumentPath(), elsewhere);
    ASSERT_TRUE (waitUntilIdle (*processor));

    // The instrument label: the menu lists the library; choosing the first item loads it.
    dialogLog->menuAnswers = { 1 };
    // The mouse-down starts the menu timer, and the menu opens only on its callback. The menu has
    // 2 items, the library's own instruments; the file loaded from elsewhere is not among them.
    editor->mouseDown (clickOn (*controlWithId (player.getLabels(), 1)));
    EXPECT_TRUE (editor->isTimerRunning (CKVTGUI::instrumentMenuTimer));
    editor->timerCallback (CKVTGUI::instrumentMenuTimer);
    EXPECT_FALSE (editor->isTimerRunning (CKVTGUI::instrumentMenuTimer));
    EXPECT_EQ (dialogLog->menuSizes.getLast(), 2);
    EXPECT_EQ (processor->getPendingInstrumentPath(), alpha);
    ASSERT_TRUE (waitUntilIdle (*processor));
}

TEST_F (Editor, MetersShowTheirSlotsPeakAndTheSlotsAreCleared)
{
    addInstrument ("a.zqx", "Alpha", layoutOfSize (500, 260));
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);

    // Meters start at 0 dB and only rise here: the note is made louder than that.
    auto& engine = processor->getEngine();
    // With clipping off and 18 dB of gain, the peak rises above 1.0, which is above 0 dB.
    engine.settings.clipOutput = 0;
    engine.settings.gainDb = 18.0f;
    engine.updateParameters();

    juce::AudioBuffer<float> buffer (32, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    // Four blocks of 512 samples are rendered. The note-on is sent only in the first block because
    // the buffer is cleared after each one.
    for (int block = 0; block < 4; ++block)
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->processBlock (buffer, midi);
        midi.clear();
    }
    const float peak = processor->getMeterPeak (0);
    ASSERT_GT (peak, 1.0f);

    const auto& meters = editor->getPlayer()->getMeters();
    ASSERT_EQ (meters.size(), 3);
    // The levels are read before the timer runs, so the meters that have no signal can be checked
    // as unchanged.
    const float floors[] { meters[0]->getLevel(), meters[1]->getLevel(), meters[2]->getLevel() };
    editor->timerCallback (CKVTGUI::meterTimer);

    // Meter 0 shows the peak of slot 0 in dB: a peak of 2.0 would read about 6.02.
    EXPECT_NEAR (meters[0]->getLevel(), 20.0f * std::log10 (peak), 1e-4f);
    EXPECT_EQ (meters[1]->getLevel(), floors[1]);
    EXPECT_EQ (meters[2]->getLevel(), floors[2]);
    // Reading the peaks clears every slot back to zero.
    for (int slot = 0; slot < CKVT::numMeterSlots; ++slot)
        EXPECT_EQ (processor->getMeterPeak (slot), 0.0f) << slot;
}

TEST_F (Editor, OnlyKeysPlayedOnTheMessageThreadReachTheEngine)
{
    const std::string keyboard = "<keyboard x=\"0\" y=\"200\" width=\"500\" height=\"60\"/>";
    addInstrument ("a.zqx", "Alpha", layoutOfSize (500, 260, keyboard));
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);
    auto& state = editor->getPlayer()->getKeyboardState();
    auto& engine = processor->getEngine();

    juce::AudioBuffer<float> buffer (32, 64);
    auto render = [&] (juce::MidiBuffer midi = {}) {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->processBlock (buffer, midi);
    };

    // A key pressed on another thread must not sound: after a render the last note is not 70.
    std::thread ([&] { state.noteOn (1, 70, 1.0f); }).join();
    render();
    EXPECT_NE (engine.getLastNote(), 70);

    // A host note is shown on the keyboard and not queued a second time.
    juce::MidiBuffer host;
    host.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0);
    render (host);
    // watchProcessor carries the host's note onto the keyboard state.
    editor->watchProcessor();
    EXPECT_TRUE (state.isNoteOn (1, 64));

    // A key pressed on the message thread reaches the engine at the next render.
    state.noteOn (3, 72, 0.5f);
    render();
    EXPECT_EQ (engine.getLastNote(), 72);
}

TEST_F (Editor, OnlyWebAddressesOpenFromTheLayout)
{
    const std::string links = "<button x=\"0\" y=\"200\" width=\"20\" height=\"20\" 2=\"11\"/>"
                              "<button x=\"30\" y=\"200\" width=\"20\" height=\"20\" 2=\"https://example.org/a\"/>"
                              "<button x=\"60\" y=\"200\" width=\"20\" height=\"20\" 2=\"file:///bin/sh\"/>"
                              "<button x=\"90\" y=\"200\" width=\"20\" height=\"20\" 2=\"https://x/$(id)\"/>";
    addInstrument ("a.zqx", "Alpha", layoutOfSize (500, 260, links));
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);

    for (auto* button : editor->getPlayer()->getButtons())
        editor->buttonClicked (button);
    // Only two links open: the address that the button with id 11 gives, and the https address.
    // The file URL and the address containing $( ) open nothing.
    EXPECT_EQ (dialogLog->links, juce::StringArray ({ "https://example.com/x", "https://example.org/a" }));
}
