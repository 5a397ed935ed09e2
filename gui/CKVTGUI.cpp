/*
 * Runs the plug-in editor on its own thread, driven by a 20 ms watch timer that polls the
 * processor. watchProcessor drains editor MIDI and compares the processor's request and
 * finished-load counters with those last seen. From that it shows or hides the loading overlay and
 * decides whether the surface must be rebuilt. instrumentLoaded copies a layout under withEngine
 * and builds the player from it; surfaceBuilt, called back by the player, then sizes the window
 * and refreshes the controls. Work that finds the engine busy leaves rebuildPending or
 * refreshPending set, and a later tick retries it. Message boxes are queued and shown only once
 * the window is on screen.
 */
#include "gui/CKVTGUI.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "engine/ZInstrument.h"
#include "gui/ControlBinding.h"
#include "gui/ControlId.h"
#include "gui/EditorMenus.h"
#include "gui/GroupTargets.h"
#include "gui/WebLink.h"
#include "plugin/CKVT.h"
#include "plugin/InstrumentLibrary.h"
#include "plugin/PluginPaths.h"

namespace
{
    // The settings key under which the instrument chooser remembers the folder of the last file
    // chosen.
    const juce::String loadInstrumentKey { "load instrument" };

    // A layout's size as the window takes it: a surface without a size gets the default, a huge one is bounded.
    int boundedSide (int side, int fallback)
    {
        // For example, a width of 0 gives the fallback of 600, and a side above maximumSurfaceSide
        // is cut down to it.
        return side <= 0 ? fallback : juce::jmin (side, CPlayerGUI::maximumSurfaceSide);
    }
}

CKVTGUI::CKVTGUI (CKVT& p, std::unique_ptr<EditorDialogs> d)
    : juce::AudioProcessorEditor (p),
      plugin (p),
      dialogs (d != nullptr ? std::move (d) : std::make_unique<SystemDialogs>())
{
    // The size is set first because the no-instrument panel below takes its bounds from getWidth
    // and getHeight.
    setSize (defaultWidth, defaultHeight);

    // The player is made even when the panel hides it, so it is non-null from here until the
    // destructor resets it.
    player = std::make_unique<CPlayerGUI> (&plugin.getEngine(), PlayerSurfaceListeners::of (this));
    player->setLayoutReads (plugin.getLayoutReads());
    // Errors from the layout are shown as layout messages, so they close when another layout is
    // built.
    player->setErrorReporter ([this] (const juce::String& title, const juce::String& text) { showMessage (title, text, true); });
    player->onBuilt = [this] { surfaceBuilt(); };
    // The editor hears the surface's clicks; mouseDown uses them to open the instrument and group
    // menus.
    player->addMouseListener (this, false);
    addAndMakeVisible (*player);

    // With an empty library, a panel covering the whole editor asks for a folder and the player
    // stays hidden.
    if (plugin.getInstrumentPaths().isEmpty())
    {
        noInstrumentPanel = std::make_unique<juce::Component>();
        noInstrumentPanel->setBounds (0, 0, getWidth(), getHeight());

        noInstrumentLabel = std::make_unique<juce::Label> (juce::String(), "Cannot find any instruments.");
        noInstrumentLabel->setJustificationType (juce::Justification::centred);
        // The label is 60 pixels shorter than the panel, so its centred text sits above the
        // centred button.
        noInstrumentLabel->setBounds (0, 0, getWidth(), getHeight() - 60);
        noInstrumentPanel->addAndMakeVisible (*noInstrumentLabel);

        chooseFolderButton = std::make_unique<juce::TextButton> ("Choose folder...");
        chooseFolderButton->onClick = [this] { chooseInstrumentFolder(); };
        noInstrumentPanel->addAndMakeVisible (*chooseFolderButton);
        // The button is centred after it has been added to the panel, so it is centred within the
        // panel's bounds.
        chooseFolderButton->centreWithSize (150, 30);

        addAndMakeVisible (*noInstrumentPanel);
        player->setVisible (false);
    }

    loadingOverlay = std::make_unique<CLoadingComponent>();
    loadingOverlay->setColour (plugin.getLoadingColour());

    // Starting from the processor's current counters means watchProcessor reacts only to loads
    // requested or finished after the editor opened.
    seenLoadRequests = plugin.getLoadRequestCount();
    seenFinishedLoads = plugin.getFinishedLoadCount();

    // A load already running shows the overlay at once. Otherwise a surface is built when an
    // instrument is loaded, or when the library is not empty; the empty-library case keeps the
    // panel.
    if (plugin.isLoadingInstrument())
        showLoadingOverlayAfter (0);
    else if (plugin.getCurrentInstrumentPath().isNotEmpty() || noInstrumentPanel == nullptr)
        instrumentLoaded();

    if (const auto failure = plugin.getLoadFailure())
    {
        // The last load failed: ask again for the last good instrument once the editor is open (a load requested
        // meanwhile wins); but nothing replaces a restored instrument unasked. A failure no editor has shown yet is
        // shown now.
        lastGoodRequestPending = ! failure->restore;
        if (! failure->shown)
            reportLoadFailure (*failure);
    }

    // Editor MIDI is wanted only while an editor exists; the destructor clears the flag.
    plugin.getEditorMidiQueue().setWanted (true);
    startTimer (watchTimer, watchPeriodMs);
}

CKVTGUI::~CKVTGUI()
{
    // The timers stop first, so that no callback runs while members are being torn down.
    stopTimer (meterTimer);
    stopTimer (overlayTimer);
    stopTimer (watchTimer);
    stopTimer (instrumentMenuTimer);
    plugin.getEditorMidiQueue().setWanted (false);
    releaseHeldNotes();

    // A box about this instance does not outlive its window.
    for (const auto& box : std::exchange (shownMessages, {}))
        dialogs->closeMessage (box.id);

    loadingOverlay.reset();
    player.reset();
    noInstrumentPanel.reset();
    noInstrumentLabel.reset();
    chooseFolderButton.reset();
}

bool CKVTGUI::withEngine (const std::function<void (ZInstrument&)>& fn)
{
    // The load is checked before taking access, to stay off the engine during a load, and again
    // after, because a load may have begun in between.
    if (plugin.isLoadingInstrument())
        return false;

    // When access is not granted, fn does not run and false tells the caller to retry or to drop
    // the edit.
    const CKVT::ModelAccess access (plugin);
    if (! access.granted() || plugin.isLoadingInstrument())
        return false;

    fn (plugin.getEngine());
    return true;
}

bool CKVTGUI::withStructureChange (const std::function<void (ZInstrument&)>& fn)
{
    if (plugin.isLoadingInstrument())
        return false;

    // This is the same double check as withEngine, but under a structure change instead of model
    // access.
    const CKVT::StructureChange change (plugin);
    if (! change.granted() || plugin.isLoadingInstrument())
        return false;

    fn (plugin.getEngine());
    return true;
}

//======================================================================================================================
void CKVTGUI::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFFD3D3D3));
}

void CKVTGUI::timerCallback (int timerID)
{
    // Timer calls that arrive on another thread are ignored; the watch timer repeats, so its work
    // is redone on a later tick.
    if (! onOwnThread())
        return;

    switch (timerID)
    {
        case meterTimer:
            updateMeters();
            break;

        case overlayTimer:
            // The overlay appears only if the load is still running when the delay ends, so a load
            // shorter than the delay shows none.
            if (plugin.isLoadingInstrument())
            {
                if (loadingOverlay->getParentComponent() != this)
                    addChildComponent (*loadingOverlay);
                loadingOverlay->setBounds (0, 0, getWidth(), getHeight());
                loadingOverlay->setVisible (true);
                loadingOverlay->toFront (false);
            }
            // The overlay timer is one-shot: it stops whether or not the overlay was shown.
            stopTimer (overlayTimer);
            break;

        case watchTimer:
            // Exchanging the flag means the request for the last good instrument goes out once, on
            // the first tick after the editor opens.
            if (std::exchange (lastGoodRequestPending, false))
                requestLastGoodInstrument();
            watchProcessor();
            break;

        case instrumentMenuTimer:
            // A press that has not reached the editor yet may be a double click's second: it decides first.
            if (juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
            {
                // While a button is held, the check repeats every 20 ms instead of opening the
                // menu.
                startTimer (instrumentMenuTimer, watchPeriodMs);
                break;
            }
            stopTimer (instrumentMenuTimer);
            showInstrumentMenu();
            break;

        default:
            break;
    }
}

void CKVTGUI::watchProcessor()
{
    // The scoped setter puts feedingKeyboard back after each message, so it is true only while
    // host MIDI is fed to the keyboard state.
    plugin.getEditorMidiQueue().drain ([this] (const EditorMidiQueue::Message& m) {
        const auto message = juce::MidiMessage (m.bytes, m.numBytes);
        if (player != nullptr && ! player->getKeyboards().isEmpty())
        {
            const juce::ScopedValueSetter<bool> feeding (feedingKeyboard, true);
            player->getKeyboardState().processNextMidiEvent (message);
        }
        reflectMidi (message);
    });

    // A new request resets the overlay's delay, so a load that finishes within one second shows no
    // overlay.
    if (const auto requests = plugin.getLoadRequestCount(); requests != seenLoadRequests)
    {
        seenLoadRequests = requests;
        if (plugin.isLoadingInstrument())
        {
            setLoadingColour (plugin.getLoadingColour());
            showLoadingOverlayAfter (overlayDelayMs);
        }
    }

    const bool loading = plugin.isLoadingInstrument();
    // Progress is passed on only while the overlay is visible.
    if (loading && loadingOverlay->isVisible())
        loadingOverlay->setProgress (plugin.getLoadProgress());

    // This branch is handled once per finished load, and only once no load is running.
    if (const auto finished = plugin.getFinishedLoadCount(); ! loading && finished != seenFinishedLoads)
    {
        seenFinishedLoads = finished;
        hideLoadingOverlay();
        // A failed program change keeps the surface shown; a failed restore, which left nothing playing, and a
        // failure with no surface shown give the built-in surface, which offers the library.
        const auto failure = plugin.getLoadFailure();
        // For example, a failed program change with a surface 600 wide, and not a restore, leaves
        // rebuildPending false and keeps the surface. A success, a surface of zero width or a
        // failed restore causes a rebuild.
        rebuildPending = plugin.didLastLoadSucceed() || player->getWidth() <= 0 || (failure && failure->restore);
        // After a successful load, the host is told that latency, parameter info and program may
        // have changed.
        if (plugin.didLastLoadSucceed())
            plugin.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails()
                                          .withLatencyChanged (true)
                                          .withParameterInfoChanged (true)
                                          .withProgramChanged (true));
        else if (failure && ! failure->shown)
            reportLoadFailure (*failure);
    }

    // The rebuild is retried on each tick until instrumentLoaded gets the engine and clears the
    // flag.
    if (rebuildPending && ! loading)
        instrumentLoaded();

    // An async update is triggered either for the processor's request, which
    // takeEditorRefreshRequest consumes, or to retry a refresh that found the engine busy.
    if (plugin.takeEditorRefreshRequest() || refreshPending)
        triggerAsyncUpdate();

    // Messages are shown last, so the failure boxes queued on this tick go up at once.
    showPendingMessages();
}

void CKVTGUI::showMessage (const juce::String& title, const juce::String& text, bool aboutLayout)
{
    // The message is only queued; showPendingMessages puts it up once the window is on screen. A
    // failedRequest of 0 means it reports no load failure.
    pendingMessages.push_back ({ title, text, aboutLayout, 0 });
}

void CKVTGUI::reportLoadFailure (const CKVT::LoadFailure& failure)
{
    auto text = "Unable to load this instrument: " + failure.path;
    if (failure.reason.isNotEmpty())
        text << "\n\n" << failure.reason;
    // The request number lets showPendingMessages tell the processor that this failure has been
    // shown.
    pendingMessages.push_back ({ plugin.getName(), text, false, failure.request });
}

void CKVTGUI::showPendingMessages()
{
    // While the editor is off screen the queue is kept for later ticks.
    if (pendingMessages.empty() || ! dialogs->isOnScreen (*this))
        return;

    for (const auto& message : std::exchange (pendingMessages, {}))
    {
        const auto id = dialogs->showMessage (message.title, message.text);
        // A box the dialogs did not show, returned as id 0, is dropped: it is neither tracked nor
        // reported as shown.
        if (id == 0)
            continue;
        shownMessages.push_back ({ id, message.aboutLayout });
        if (message.failedRequest != 0)
            plugin.loadFailureShown (message.failedRequest);
    }
}

void CKVTGUI::closeLayoutMessages()
{
    // A box about a layout that is no longer shown would stand over the next one as if it were about that.
    const auto aboutLayout = [] (const auto& m) { return m.aboutLayout; };
    pendingMessages.erase (std::remove_if (pendingMessages.begin(), pendingMessages.end(), aboutLayout), pendingMessages.end());

    // For example, [A layout, B, C layout] becomes [B, A, C]: A and C are closed and erased, and B
    // stays open.
    const auto firstLayoutBox = std::stable_partition (shownMessages.begin(), shownMessages.end(), std::not_fn (aboutLayout));
    for (auto box = firstLayoutBox; box != shownMessages.end(); ++box)
        dialogs->closeMessage (box->id);
    shownMessages.erase (firstLayoutBox, shownMessages.end());
}

void CKVTGUI::handleAsyncUpdate()
{
    // An update arriving on another thread is turned into a flag, which the watch timer on the
    // editor's own thread turns back into an update.
    if (! onOwnThread())
    {
        refreshPending = true;
        return;
    }

    // During a load, refreshPending keeps its value, so a pending refresh is retried later.
    if (plugin.isLoadingInstrument() || player == nullptr)
        return;

    // The built-in surface shown without an instrument has no settings to show.
    if (! showsInstrument)
    {
        refreshPending = false;
        return;
    }

    selectFirstGroupIfNoneIsCurrent();
    // An engine that is busy leaves refreshPending true, and the next tick triggers the update
    // again.
    refreshPending = ! withEngine ([this] (ZInstrument&) { refreshAllControls(); });
}

void CKVTGUI::instrumentLoaded()
{
    if (player == nullptr)
        return;

    selectFirstGroupIfNoneIsCurrent();

    // The layout is copied while the engine is held and built after: a save never waits for a build. With no
    // instrument loaded (its load failed), the built-in surface still offers the library and the chooser.
    const bool hasInstrument = plugin.getCurrentInstrumentPath().isNotEmpty();
    // The layout stays empty when withEngine finds the engine busy, which sets rebuildPending for
    // a retry.
    std::optional<PlayerLayoutSource> layout;
    if (hasInstrument)
        withEngine ([&layout] (ZInstrument& engine) { layout = CPlayerGUI::sourceOf (engine); });
    else
        layout = CPlayerGUI::builtInSource();

    rebuildPending = ! layout.has_value();
    if (rebuildPending)
        return;

    // Held notes are released and the old layout's boxes are closed before buildLayout replaces
    // the controls.
    releaseHeldNotes();
    closeLayoutMessages();
    showsInstrument = hasInstrument;
    player->buildLayout (*layout);
    applyEditorSize();

    setResizable (false, false);
    startTimer (meterTimer, meterPeriodMs);
    player->setVisible (true);
    if (noInstrumentPanel != nullptr)
        noInstrumentPanel->setVisible (false);
}

void CKVTGUI::surfaceBuilt()
{
    // The player calls this through onBuilt once the surface is built.
    applyEditorSize();
    if (showsInstrument)
        refreshPending = ! withEngine ([this] (ZInstrument&) { refreshAllControls(); });
    else
        nameFailedInstrument();
}

void CKVTGUI::nameFailedInstrument()
{
    const auto failure = plugin.getLoadFailure();
    if (! failure)
        return;

    // The library's name for it, or its file's (the file may be gone).
    auto name = plugin.getInstrumentName (failure->path);
    if (name.isEmpty())
        name = PluginPaths::fileNameOf (failure->path).upToLastOccurrenceOf (".", false, false);

    // Only labels whose bound control id is 1 get the failed instrument's name.
    for (auto* label : player->getLabels())
        if (ControlBinding::idOf (*label) == juce::var (1))
            label->setText (name, juce::dontSendNotification);
}

void CKVTGUI::applyEditorSize()
{
    // The editor keeps its position and takes the surface's bounded size, for example 600 by 250
    // for a surface without a size.
    const int width = boundedSide (player->getWidth(), defaultWidth);
    const int height = boundedSide (player->getHeight(), defaultHeight);
    player->setBounds (0, 0, width, height);
    setBounds (getX(), getY(), width, height);
}

//======================================================================================================================
void CKVTGUI::setLoadingColour (std::uint32_t argb)
{
    loadingOverlay->setColour (argb);
}

void CKVTGUI::showLoadingOverlayAfter (int ms)
{
    // A nonzero delay restarts the timer, so it counts from the latest request. A delay of 0 runs
    // the callback now, which shows the overlay if a load is running.
    if (ms != 0)
    {
        stopTimer (overlayTimer);
        startTimer (overlayTimer, ms);
        return;
    }
    timerCallback (overlayTimer);
}

void CKVTGUI::hideLoadingOverlay()
{
    loadingOverlay->setVisible (false);
    // Stopping the timer keeps a pending delayed show from bringing the overlay back after the
    // load has ended.
    stopTimer (overlayTimer);
}

//======================================================================================================================
void CKVTGUI::updateMeters()
{
    if (player == nullptr)
        return;

    for (auto* meter : player->getMeters())
    {
        // Meter ids 1 to numMeterSlots read slots 0 up to numMeterSlots - 1; a missing id, or one
        // out of range, reads 0.
        const int id = ControlId::number (meter->getProperties()["2"]).value_or (0);
        const float peak = id >= 1 && id <= CKVT::numMeterSlots ? plugin.getMeterPeak (id - 1) : 0.0f;

        // A peak that is not a finite number shows nothing rather than pinning the meter.
        float dB = -100.0f;
        if (peak > 0.0f && std::isfinite (peak))
            dB = juce::jmax (-100.0f, 20.0f * std::log10 (peak));

        // The level is only ever raised here; a lower peak leaves the meter's level as it is.
        if (dB > meter->getLevel())
            meter->setLevel (dB);
    }

    // The peaks are cleared after they are read, so the next tick sees only new peaks.
    plugin.clearMeterPeaks();
}

//======================================================================================================================
bool CKVTGUI::choosesInstrument (const juce::MouseEvent& e) const
{
    if (e.eventComponent == nullptr)
        return false;
    if (e.eventComponent->getProperties()["2"] == juce::var (1))
        return true;

    // A surface that did not build still offers the library.
    return e.eventComponent == player.get() && player->getLabels().isEmpty() && player->getButtons().isEmpty();
}

void CKVTGUI::mouseDown (const juce::MouseEvent& e)
{
    if (choosesInstrument (e))
    {
        // The menu waits out the double-click interval, so that a second click can open the chooser instead: a
        // menu shown at once would take that click.
        if (e.getNumberOfClicks() == 1)
            startTimer (instrumentMenuTimer, juce::MouseEvent::getDoubleClickTimeout());
        else
            stopTimer (instrumentMenuTimer);
    }
    else if (e.eventComponent != nullptr && e.eventComponent->getProperties()["2"] == juce::var (2))
    {
        showGroupMenu();
    }
}

void CKVTGUI::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! choosesInstrument (e))
        return;

    stopTimer (instrumentMenuTimer);
    openInstrumentChooser ("Open Instrument", true);
}

void CKVTGUI::openInstrumentChooser (const juce::String& title, bool remembersFolder)
{
    auto start = PluginPaths::getPluginModuleFile().getParentDirectory();
    if (remembersFolder)
    {
        // A remembered folder is used only when it is an absolute path; otherwise the chooser
        // starts in the plug-in's own folder.
        const auto folder = settings->getFile().getValue (loadInstrumentKey, {});
        if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder))
            start = juce::File (folder);
    }

    // The editor may be deleted while the chooser is open, so the SafePointer is checked before
    // any member is touched.
    juce::Component::SafePointer<CKVTGUI> safe (this);
    const auto chosen = dialogs->chooseFile (title, start, "*.zqx", false);
    if (safe == nullptr || chosen == juce::File())
        return;

    // An index of -1 loads by path rather than from the library list.
    plugin.loadInstrument (-1, chosen.getFullPathName(), {}, false);
    if (remembersFolder)
        settings->getFile().setValue (loadInstrumentKey, chosen.getParentDirectory().getFullPathName());
}

void CKVTGUI::chooseInstrumentFolder()
{
    juce::Component::SafePointer<CKVTGUI> safe (this);
    const auto folder = dialogs->chooseFile ("Locate instrument folder",
                                             juce::File::getSpecialLocation (juce::File::userHomeDirectory), {}, true);
    if (safe == nullptr || folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    // The chosen folder is added to the scan only when it is an existing directory.
    plugin.scanInstrumentFolders (InstrumentLibrary::quoteFolder (folder.getFullPathName()));
}

void CKVTGUI::showInstrumentMenu()
{
    const auto menu = EditorMenus::buildInstrumentMenu (
        plugin.getInstrumentPaths(), [this] (const juce::String& path) { return plugin.getInstrumentName (path); },
        plugin.getCurrentInstrumentPath());
    if (menu.getNumItems() == 0)
        return;

    juce::Component::SafePointer<CKVTGUI> safe (this);
    const int chosen = dialogs->showMenu (menu);
    // Menu ids are library indices plus one, and 0 means the menu was dismissed: for example, a
    // choice of 3 loads index 2.
    if (safe != nullptr && chosen != 0)
        plugin.loadInstrument (chosen - 1, {}, {}, false);
}

void CKVTGUI::showGroupMenu()
{
    juce::PopupMenu menu;
    // If the engine is busy the menu stays empty, and nothing is shown.
    withEngine ([&menu] (ZInstrument& engine) { menu = EditorMenus::buildGroupMenu (engine); });
    if (menu.getNumItems() == 0)
        return;

    // The menu's loop may see a load replace the groups: the choice is applied by index, if the engine is free.
    juce::Component::SafePointer<CKVTGUI> safe (this);
    const int chosen = dialogs->showMenu (menu);
    if (safe != nullptr && chosen != 0)
        withStructureChange ([chosen] (ZInstrument& engine) { GroupTargets::selectOnlyGroup (engine, chosen - 1); });
}

void CKVTGUI::requestLastGoodInstrument()
{
    // Only a failed load that was not a restore asks for the last loaded instrument again.
    if (const auto failure = plugin.getLoadFailure(); failure && ! failure->restore)
        plugin.loadInstrument (-1, plugin.getLastLoadedInstrumentPath(), {}, false);
}

void CKVTGUI::openLink (const juce::String& text)
{
    // Text that does not parse as a link opens nothing.
    if (const auto url = WebLink::parse (text))
        dialogs->openLink (*url);
}
