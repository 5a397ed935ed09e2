#include "tests/gui/EditorFixture.h"

#include "engine/ZGroup.h"
#include "engine/ZVoice.h"
#include "gui/ControlBinding.h"

namespace
{
    const std::string controlsLayout =
        "<player width=\"500\" height=\"260\">"
        "<button x=\"0\" y=\"0\" width=\"20\" height=\"20\" 2=\"10\" 10=\"62\" 3=\"1\"/>"   // toggling note 62
        "<button x=\"30\" y=\"0\" width=\"20\" height=\"20\" 2=\"10\" 10=\"60\"/>"          // momentary note 60
        "<button x=\"60\" y=\"0\" width=\"20\" height=\"20\" 2=\"10\" 10=\"60\"/>"          // another of note 60
        "<button x=\"90\" y=\"0\" width=\"20\" height=\"20\" 2=\"10\" 10=\"200\"/>"         // no MIDI note
        "<button x=\"0\" y=\"30\" width=\"20\" height=\"20\" 2=\"6\"/>"
        "<button x=\"30\" y=\"30\" width=\"20\" height=\"20\" 2=\"7\"/>"
        "<button x=\"60\" y=\"30\" width=\"20\" height=\"20\" 2=\"9\"/>"
        "<button x=\"90\" y=\"30\" width=\"20\" height=\"20\" 2=\"4\"/>"
        "<button x=\"120\" y=\"30\" width=\"20\" height=\"20\" 2=\"5\"/>"
        "<button x=\"150\" y=\"30\" width=\"20\" height=\"20\" 2=\"200\"/>"
        "<button x=\"180\" y=\"30\" width=\"20\" height=\"20\" 2=\"201\" 3=\"1\"/>"
        "<knob x=\"0\" y=\"60\" width=\"40\" height=\"40\" 2=\"207\"/>"
        "<knob x=\"50\" y=\"60\" width=\"40\" height=\"40\" 2=\"208\"/>"
        "<knob x=\"100\" y=\"60\" width=\"40\" height=\"40\" 2=\"9\"/>"
        "<knob x=\"150\" y=\"60\" width=\"40\" height=\"40\" 2=\"2\"/>"
        "</player>";

    class EditorControls : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            first = addInstrument ("a.zqx", "Alpha", controlsLayout);
            second = addInstrument ("b.zqx", "Beta", controlsLayout);
            processor = makeProcessor();
            ASSERT_TRUE (waitUntilIdle (*processor));
            editor = openEditor (*processor);
        }

        juce::Button& button (int index) { return *editor->getPlayer()->getButtons()[index]; }
        juce::Slider& knob (int index) { return *editor->getPlayer()->getKnobs()[index]; }
        ZInstrument& engine() { return processor->getEngine(); }

        // Renders a block and gives the notes of the voices that sound and are not releasing.
        juce::Array<int> soundingNotes()
        {
            juce::AudioBuffer<float> buffer (32, 64);
            juce::MidiBuffer none;
            {
                const juce::ScopedLock lock (processor->getCallbackLock());
                processor->processBlock (buffer, none);
            }
            juce::Array<int> notes;
            for (int i = 0; i < engine().getNumVoices(); ++i)
                if (const auto* voice = engine().getVoice (i); voice->isActive() && ! voice->isReleasing())
                    notes.addIfNotAlreadyThere (voice->getNote());
            return notes;
        }

        juce::String first, second;
        std::unique_ptr<CKVT> processor;
        std::unique_ptr<CKVTGUI> editor;
    };
}

TEST_F (EditorControls, NoteButtonsPlayTheirNotesAndShowTheOnesThatSound)
{
    // Toggling: each click plays or stops the note.
    button (0).setToggleState (true, juce::dontSendNotification);
    editor->buttonClicked (&button (0));
    EXPECT_EQ (soundingNotes(), juce::Array<int> ({ 62 }));
    button (0).setToggleState (false, juce::dontSendNotification);
    editor->buttonClicked (&button (0));
    EXPECT_TRUE (soundingNotes().isEmpty());

    // Passing over a momentary button sounds nothing; pressing it sounds until it is let go, and every button of
    // the note shows it a message-loop turn later.
    button (1).setState (juce::Button::buttonOver);
    button (1).setState (juce::Button::buttonNormal);
    button (3).setState (juce::Button::buttonDown);
    EXPECT_TRUE (soundingNotes().isEmpty());

    button (1).setState (juce::Button::buttonDown);
    EXPECT_EQ (soundingNotes(), juce::Array<int> ({ 60 }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (button (2).getState(), juce::Button::buttonDown);
    EXPECT_EQ (button (2).getName(), juce::String());

    button (1).setState (juce::Button::buttonNormal);
    EXPECT_TRUE (soundingNotes().isEmpty());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (button (2).getState(), juce::Button::buttonNormal);

    // A button still held when the editor closes lets its note go.
    button (1).setState (juce::Button::buttonDown);
    EXPECT_EQ (soundingNotes(), juce::Array<int> ({ 60 }));
    editor.reset();
    EXPECT_TRUE (soundingNotes().isEmpty());
}

TEST_F (EditorControls, IncomingControllersAndBendsMoveTheirKnobsOnly)
{
    const auto gain = engine().settings.gainDb.load();
    knob (1).setValue (0.3, juce::dontSendNotification);

    juce::MidiBuffer host;
    host.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    host.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 1);
    host.addEvent (juce::MidiMessage::noteOn (4, 60, (juce::uint8) 90), 2);
    juce::AudioBuffer<float> buffer (32, 64);
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->processBlock (buffer, host);
    }
    editor->watchProcessor();

    EXPECT_EQ (knob (0).getValue(), 1.0);
    EXPECT_EQ (knob (1).getValue(), 0.3);
    EXPECT_NEAR (knob (2).getValue(), 8192.0 / 16383.0, 1e-6);
    EXPECT_EQ (button (1).getState(), juce::Button::buttonDown);
    EXPECT_EQ (button (2).getState(), juce::Button::buttonDown);
    EXPECT_EQ (engine().settings.gainDb.load(), gain);
    // The host's note sounds once: the reflection queued nothing of its own.
    EXPECT_EQ (soundingNotes(), juce::Array<int> ({ 60 }));
}

TEST_F (EditorControls, CommandButtonsStepGroupsAndInstrumentsWithinTheirLists)
{
    // Groups A, B, C: previous on the first stays, next steps, next on the last stays.
    engine().selectGroup (0);
    editor->buttonClicked (&button (4));
    EXPECT_EQ (engine().getCurrentGroupIndex(), 0);
    for (int expected : { 1, 2, 2 })
    {
        editor->buttonClicked (&button (5));
        EXPECT_EQ (engine().getCurrentGroupIndex(), expected);
        EXPECT_FALSE (engine().isGroupActive (engine().getGroup (expected == 1 ? 0 : 1)));
    }

    // Previous on the first instrument loads nothing; next loads the second; next on the last loads nothing.
    editor->buttonClicked (&button (7));
    EXPECT_EQ (processor->getPendingInstrumentPath(), first);
    editor->buttonClicked (&button (8));
    EXPECT_EQ (processor->getPendingInstrumentPath(), second);
    ASSERT_TRUE (waitUntilIdle (*processor));
    editor->buttonClicked (&button (8));
    EXPECT_EQ (processor->getPendingInstrumentPath(), second);
    EXPECT_FALSE (processor->isLoadingInstrument());
    ASSERT_TRUE (waitUntilIdle (*processor));
    editor->watchProcessor();

    // Effect switches act only when the button can be toggled.
    button (9).setToggleState (true, juce::dontSendNotification);
    editor->buttonClicked (&button (9));
    EXPECT_EQ ((int) engine().settings.distortionEnabled, 0);
    button (10).setToggleState (true, juce::dontSendNotification);
    editor->buttonClicked (&button (10));
    EXPECT_EQ ((int) engine().settings.delayEnabled, 1);

    // Panic releases every sounding voice.
    button (0).setToggleState (true, juce::dontSendNotification);
    editor->buttonClicked (&button (0));
    EXPECT_FALSE (soundingNotes().isEmpty());
    editor->buttonClicked (&button (6));
    EXPECT_TRUE (soundingNotes().isEmpty());
}
