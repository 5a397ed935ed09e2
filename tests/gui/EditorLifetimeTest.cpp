/*
 * Stress tests for how editors live alongside a running processor, built as GoogleTest cases on
 * EditorFixture. In the first, an audio thread feeds MIDI blocks under the processor's callback
 * lock and a host thread alternates instrument loads with saves and restores. Meanwhile the test
 * thread opens, drives and destroys editors, and at the end checks that the editor MIDI queue is
 * unwanted and that a fresh editor's label matches the engine's name. The second test shows that
 * editor timers and the async update, called from another thread, send no program-change
 * notification, while the watch timer on the test thread sends exactly one.
 */
#include "tests/gui/EditorFixture.h"

#include <atomic>
#include <thread>

#include "gui/ControlBinding.h"

namespace
{
    // Two labels, three knobs, a button, a meter and a keyboard, so each round below has knobs,
    // buttons and a keyboard state to drive.
    const std::string busyLayout = "<player width=\"500\" height=\"260\">"
                                   "<label x=\"10\" y=\"10\" width=\"200\" height=\"20\" 2=\"1\"/>"
                                   "<label x=\"10\" y=\"40\" width=\"200\" height=\"20\" 2=\"3\"/>"
                                   "<knob x=\"10\" y=\"100\" width=\"40\" height=\"40\" 2=\"207\"/>"
                                   "<knob x=\"60\" y=\"100\" width=\"40\" height=\"40\" 2=\"9\"/>"
                                   "<knob x=\"110\" y=\"100\" width=\"40\" height=\"40\" 2=\"100\"/>"
                                   "<button x=\"160\" y=\"100\" width=\"20\" height=\"20\" 2=\"10\" 10=\"60\"/>"
                                   "<meter x=\"300\" y=\"10\" width=\"4\" height=\"40\" 2=\"33\"/>"
                                   "<keyboard x=\"0\" y=\"200\" width=\"500\" height=\"60\"/>"
                                   "</player>";
}

using EditorLifetime = EditorFixture;

// Editors open and close over and over while the host's audio thread plays notes, controllers and bends, a host
// thread requests loads and restores states, and the pool loads. Built for the sanitizers: what it checks is that
// nothing of this reaches an editor being built or destroyed.
TEST_F (EditorLifetime, OpensAndClosesWhileMidiPlaysLoadsRunAndStatesAreRestored)
{
    addInstrument ("a.zqx", "Alpha", busyLayout);
    addInstrument ("b.zqx", "Beta", busyLayout, { "X", "Y" });
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));

    // Taken once the first load has settled; the host thread restores this same block while other
    // loads are running.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    // Shared by all three threads; it is set only after the host thread has joined and the
    // processor is idle, so the host loop always runs all 40 iterations and the audio thread plays
    // through every load.
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (32, 256);
        int block = 0;
        while (! stop.load())
        {
            juce::MidiBuffer midi;
            // Notes cycle through 48..71: block 30 gives 48 + 6 = 54.
            const int note = 48 + block % 24;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            // Controller values wrap at 128, which keeps them in MIDI's 0..127 range.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, block % 128), 10);
            // Multiplying by 97 spreads bend values over the 14-bit range, and the modulo keeps
            // them below 16384: block 200 gives 19400 - 16384 = 3016.
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 97) % 16384), 20);
            // The note-off at sample 200 falls inside the 256-sample block, so each note starts
            // and ends within one call.
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 200);
            {
                // processBlock runs under the processor's callback lock, as a host's audio
                // callback would, so anything else that takes that lock is serialised against it.
                const juce::ScopedLock lock (processor->getCallbackLock());
                processor->processBlock (buffer, midi);
            }
            ++block;
            std::this_thread::yield();
        }
    });

    std::thread host ([&] {
        for (int i = 0; i < 40 && ! stop.load(); ++i)
        {
            // Alternates programs 0 and 1; every third iteration (0, 3, 6, ...) also restores the
            // saved state over the load just requested.
            processor->loadInstrument (i % 2, {}, {}, false);
            if (i % 3 == 0)
                processor->setStateInformation (saved.getData(), (int) saved.getSize());
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    // The test thread acts as the message thread: 60 rounds, each opening a new editor.
    for (int round = 0; round < 60; ++round)
    {
        auto editor = openEditor (*processor);
        // Lets queued messages reach the new editor before its methods are called directly.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3);
        editor->watchProcessor();
        editor->handleAsyncUpdate();
        // getPlayer can return null, so controls are only touched when a player was built.
        if (auto* player = editor->getPlayer())
        {
            // Values alternate between 0.25 and 0.75 each round, so every round is a real change,
            // and the synchronous notification reaches listeners on this thread before the next
            // line runs.
            for (auto* knob : player->getKnobs())
                knob->setValue (round % 2 == 0 ? 0.25 : 0.75, juce::sendNotificationSync);
            for (auto* button : player->getButtons())
                button->setState (round % 2 == 0 ? juce::Button::buttonDown : juce::Button::buttonNormal);
            player->getKeyboardState().noteOn (1, 61, 0.5f);
        }
        editor->timerCallback (CKVTGUI::meterTimer);
        // Every fifth round the editor is destroyed before the dispatch loop runs; in the other
        // rounds it is destroyed at the end of the loop body, after it.
        if (round % 5 == 0)
            editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // The audio thread keeps playing until the host is done and all loads have settled; only then
    // is it stopped.
    host.join();
    ASSERT_TRUE (waitUntilIdle (*processor));
    stop = true;
    audio.join();

    // Once everything has settled, an editor shows the instrument the processor holds, and a closed editor leaves
    // the audio thread nothing to queue.
    EXPECT_FALSE (processor->getEditorMidiQueue().isWanted());
    auto editor = openEditor (*processor);
    ASSERT_NE (editor->getPlayer(), nullptr);
    juce::String shown;
    // shown stays empty when no label is bound to id 1.
    for (auto* label : editor->getPlayer()->getLabels())
        if (ControlBinding::idOf (*label) == juce::var (1))
            shown = label->getText();
    EXPECT_EQ (shown, juce::String (processor->getEngine().name));
}

// Until a Linux host attaches the view, the plug-in's messages are dispatched on a thread of JUCE's own while the
// host's thread builds the window: the editor's timers and async updates must leave it alone there.
TEST_F (EditorLifetime, TimersOnAnotherThreadLeaveTheEditorToItsOwnThread)
{
    // Records the thread that each program-change notification arrives on; all other change
    // details are ignored.
    struct ProgramChanges : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.programChanged)
                threads.push_back (std::this_thread::get_id());
        }
        std::vector<std::thread::id> threads;
    };

    addInstrument ("a.zqx", "Alpha", busyLayout);
    addInstrument ("b.zqx", "Beta", busyLayout);
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    auto editor = openEditor (*processor);

    ProgramChanges changes;
    // Added before the load so the notification for instrument 1 is caught; it is removed at the
    // end because changes goes out of scope before processor.
    processor->addListener (&changes);
    processor->loadInstrument (1, {}, {}, false);
    // Polls in 1 ms steps, at most 20000 times, until the load and any pending jobs are done.
    for (int i = 0; i < 20000 && (processor->isLoadingInstrument() || processor->hasPendingJobs()); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_FALSE (processor->isLoadingInstrument());

    // Every editor timer and the async update, all called from a thread other than the test's.
    std::thread other ([&] {
        for (const auto timer : { CKVTGUI::watchTimer, CKVTGUI::meterTimer, CKVTGUI::overlayTimer })
            editor->timerCallback (timer);
        editor->handleAsyncUpdate();
    });
    other.join();
    // Nothing called on that thread sent the program change for the finished load.
    EXPECT_TRUE (changes.threads.empty());

    // The same watch timer called on the test thread sends it, exactly once, from this thread.
    editor->timerCallback (CKVTGUI::watchTimer);
    EXPECT_EQ (changes.threads, std::vector<std::thread::id> { std::this_thread::get_id() });
    processor->removeListener (&changes);
}
