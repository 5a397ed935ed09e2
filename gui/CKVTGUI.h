#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/CLoadingComponent.h"
#include "gui/CPlayerGUI.h"
#include "gui/EditorDialogs.h"
#include "gui/RFaderDelegate.h"
#include "plugin/CKVT.h"
#include "plugin/PluginSettings.h"

class ZInstrument;

// The plug-in's editor: the player surface built from the loaded instrument's layout, the prompt for a library
// folder when the library is empty, and the loading overlay. It listens to every control of the surface and binds
// it to the engine by its control id.
//
// Threads: everything runs on the message thread. No other thread calls the editor: the processor keeps what the
// editor shows (load requests and results, progress, meter peaks, incoming MIDI, refresh requests) in lock-free
// form, and the editor's watch timer picks it up. The editor touches the engine's groups and settings only while
// it holds the engine (a try-lock: it never waits) and no load is running; an edit that finds the engine busy is
// dropped, a refresh is retried on the next tick. How a rebuild and the editor's boxes keep out of saves and host
// calls is stated with CKVT.
class CKVTGUI : public juce::AudioProcessorEditor,
                public juce::MidiKeyboardState::Listener,
                public juce::Slider::Listener,
                public juce::Button::Listener,
                public juce::ComboBox::Listener,
                public juce::AsyncUpdater,
                public RFaderDelegate,
                public juce::MessageListener,
                public juce::MultiTimer
{
public:
    enum TimerIds { meterTimer = 1, overlayTimer = 2, watchTimer = 3, instrumentMenuTimer = 4 };
    static constexpr int meterPeriodMs = 50;
    static constexpr int watchPeriodMs = 20;
    static constexpr int overlayDelayMs = 1000;
    static constexpr int defaultWidth = 600, defaultHeight = 250;

    // The dialogs answer the editor's menus, choosers, message boxes and links; by default the system's.
    explicit CKVTGUI (CKVT& processor, std::unique_ptr<EditorDialogs> dialogs = nullptr);
    ~CKVTGUI() override;

    //==================================================================================================================
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void timerCallback (int timerID) override;
    void handleAsyncUpdate() override;
    void handleMessage (const juce::Message& message) override;

    // Takes what the processor has for the editor: incoming MIDI, load requests and their end, progress and
    // refresh requests. The watch timer runs it.
    void watchProcessor();

    void updateMeters();
    void refreshAllControls();
    void instrumentLoaded();

    void setLoadingColour (std::uint32_t argb);
    void showLoadingOverlayAfter (int ms);
    void hideLoadingOverlay();

    void postNoteButtonMessage (const juce::MidiMessage& m);
    void chooseInstrumentFolder();
    void showInstrumentMenu();
    void showGroupMenu();

    //==================================================================================================================
    void handleNoteOn (juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider*) override {}
    void faderValueChanged (RFader* fader, bool notDragging) override;
    void comboBoxChanged (juce::ComboBox* combo) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button* button) override;

    //==================================================================================================================
    CPlayerGUI* getPlayer() const noexcept { return player.get(); }
    CLoadingComponent& getLoadingOverlay() noexcept { return *loadingOverlay; }
    juce::Component* getNoInstrumentPanel() const noexcept { return noInstrumentPanel.get(); }

private:
    // Runs fn (engine) inside the processor's model access while no load runs: reads and settings edits. False
    // when it did not run.
    bool withEngine (const std::function<void (ZInstrument&)>& fn);
    // The same inside a structure change (no block renders meanwhile): for the current group and the active list.
    bool withStructureChange (const std::function<void (ZInstrument&)>& fn);

    // With no current group, the first group becomes current, so that the group label names one.
    void selectFirstGroupIfNoneIsCurrent();
    void refreshLabels (ZInstrument& engine);
    // A click here chooses the instrument: the instrument-name label, or a surface that did not build.
    bool choosesInstrument (const juce::MouseEvent& e) const;
    // A box about the surface's layout closes when another layout is built; every box closes with the editor.
    void showMessage (const juce::String& title, const juce::String& text, bool aboutLayout = false);
    // The box that says which instrument failed to load and why; the processor learns once it is shown.
    void reportLoadFailure (const CKVT::LoadFailure& failure);
    void closeLayoutMessages();
    // The built-in surface, shown after a failed load, names the instrument that failed.
    void nameFailedInstrument();
    // The surface is in place: the window takes its size and the controls show the engine's settings.
    void surfaceBuilt();
    void showPendingMessages();
    void reflectMidi (const juce::MidiMessage& m);
    void playNoteButton (juce::Button& button, int note, bool on);
    void releaseHeldNotes();
    void openLink (const juce::String& text);
    void openInstrumentChooser (const juce::String& title, bool remembersFolder);
    void requestLastGoodInstrument();
    void applyEditorSize();
    // The editor's timers and async updates work only on the thread that made it. Until a Linux host attaches the
    // view, JUCE dispatches the plug-in's messages on a thread of its own while the host's thread builds the window.
    bool onOwnThread() const noexcept { return std::this_thread::get_id() == ownThread; }

    CKVT& plugin;
    std::unique_ptr<EditorDialogs> dialogs;
    juce::SharedResourcePointer<PluginSettings> settings;

    std::unique_ptr<CPlayerGUI> player;
    std::unique_ptr<CLoadingComponent> loadingOverlay;
    std::unique_ptr<juce::Component> noInstrumentPanel;
    std::unique_ptr<juce::Label> noInstrumentLabel;
    std::unique_ptr<juce::TextButton> chooseFolderButton;

    std::uint64_t seenLoadRequests = 0, seenFinishedLoads = 0;
    bool rebuildPending = false;   // a load ended while the engine was busy
    std::atomic<bool> refreshPending { false };  // a refresh found the engine busy, or came on another thread
    bool feedingKeyboard = false;  // host MIDI or a note button is being shown on the keyboard state
    bool lastGoodRequestPending = false;  // the last load failed: ask for the last good instrument once open
    bool showsInstrument = false;  // the surface is the loaded instrument's (not the built-in one or none)
    struct Message
    {
        juce::String title, text;
        bool aboutLayout = false;
        std::uint64_t failedRequest = 0;  // the load request whose failure it reports
    };
    struct ShownMessage
    {
        int id = 0;  // the dialogs' number for it
        bool aboutLayout = false;
    };
    std::vector<Message> pendingMessages;      // until on screen
    std::vector<ShownMessage> shownMessages;   // boxes that may still be open
    const std::thread::id ownThread = std::this_thread::get_id();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CKVTGUI)
};
