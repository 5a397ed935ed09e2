#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ZInstrument.h"
#include "engine/ZQXDelegate.h"
#include "gui/DesktopLookAndFeel.h"
#include "plugin/CKVTParameters.h"
#include "plugin/EditorMidiQueue.h"
#include "plugin/MissingSampleSearch.h"
#include "plugin/OutputBusMap.h"
#include "plugin/PluginSettings.h"
#include "plugin/PluginStateBlock.h"

// The plug-in's processor: adapts one engine to its host. Buses, audio callback, programs, the instrument
// library, background loading on the one-thread pool "Pool", the saved state and the engine's call-backs.
//
// Threads: who may change what, and when
// --------------------------------------
// - Audio thread (processBlock): renders the engine and takes no lock of ours; it never waits for another thread
//   and never renders silence because one is busy. reset() only asks the next block to release every voice.
// - Structure changes (the group list, active list, voice pool, clear, what prepareToPlay allocates and clears)
//   happen only while no block renders: short ones (a state's group settings, prepareToPlay, the editor's group
//   edits) inside a StructureChange, which holds JUCE's callback lock so the next block simply waits for them;
//   loads inside a ProcessingPause (suspendProcessing: blocks are silent until the load ends).
// - Every other thread that reads or changes the model (saves, restores, host parameters, the editor on the
//   message thread, the pool) holds the engine's model lock, through ModelAccess. The audio thread never takes it.
// - A load holds the model lock from start to end. ModelAccess never waits for a load: it gives up at once
//   (granted() false), so the message thread can never stall behind one. Then a save describes what the request
//   will put in place, a host parameter stays pending and the load applies it before it lets go, prepareToPlay
//   leaves the rate to the load (which prepares the engine for the host's rate before processing resumes), and an
//   editor edit is skipped (the editor refreshes when the load has finished).
// - Host parameters: the changing thread applies the value when it gets the model lock at once; otherwise the value
//   waits (pending) and the next ModelAccess applies it on taking the lock, the holder before letting it go. The
//   host's last value wins. Each change is stamped with the number of requests made so far, because a load replaces
//   the settings: once it has read its file (and applied a restored state's blocks), and before processing resumes,
//   a load puts back every change made since its own request. A program change gives the file's settings for
//   every change made before it; a load that fails puts the changes since its request on what stays in place. Until
//   the latest request is in place a save holds what it will put there: the requested instrument's settings (the
//   restored block, or the file's own blocks) with the changes since the request on top.
// - Requests (program changes, state restores) are recorded under stateLock and handed to the pool; they never
//   wait. A newer request drops queued jobs, and a running load it supersedes stops at its next progress report.
//   The latest request wins; getCurrentProgram reports it, and no program after its load failed. A program change
//   drops a restored block not yet applied; a restore that asks for nothing new (its instrument already requested,
//   no settings) leaves an earlier restore of that instrument in force. Offline (an
//   export) is the exception: there the call that made a request waits until it is done, so that the render has it
//   from its first block; a sample search that the load needs from the waiting message thread runs in that wait.
// - The editor reads the group list and edits settings inside ModelAccess (skipping the edit when not granted), and
//   changes the group list or active list inside StructureChange. The processor never calls into the editor: the
//   editor's own timer, on the thread that made it, reads the load counters, progress, MIDI queue and refresh flag.
//   A rebuild copies the layout inside ModelAccess and builds the surface after it, so a save never waits for a build.
// - Layout reads: the layout's parse and its images' decoding run on a reading thread (the layout is outside input,
//   and a construct the checks miss must not hold the host), one read at a time per instance (LayoutReads, shared
//   by the instance's editors, which keeps a result only while a surface shows it). The build waits for it a quarter
//   of a second at most, then the surface follows from its timer; a read whose own processor time passes the limit
//   counts as a layout error, and so does one whose memory cannot be had (no exception leaves a reading thread). A
//   read that no surface claims any more stops at its next safe point (after the parse, between images, inside a
//   JPEG's decoding). Reading threads are known to the module (ReadingThreads): on Windows each holds the module
//   until its last instruction; elsewhere the module stays loaded from the first reading thread on, so an unload
//   never waits, and at process exit the threads are told to stop and waited for (however long a thread is held)
//   before JUCE's static objects go.
// - No box, dialog or chooser opens inside a host's call (the editor is built inside one, on Linux with JUCE's
//   message manager locked on the host's thread): the editor's boxes wait for its watch timer and the editor on the
//   screen, and the sample search that an offline request runs while the host's call waits opens no chooser. An
//   editor's boxes close with it.
// - The desktop's look and feel and what is on the screen change only on the message thread or under its lock. On
//   Linux JUCE's own message thread paints while no editor is attached, and hosts make and delete instances on
//   theirs: a processor made or deleted on another thread leaves the installation of its look and feel as the
//   default, its hand-over to the next newest and its deletion to the message loop (DesktopLookAndFeel).
// - Streaming: the engine's worker thread refills the stream blocks of every instance under that instance's service
//   lock; in real time a late block plays silent and is counted, offline the audio thread fills it itself first.
// The engine's side of these rules is stated with ZInstrument.
class LayoutReads;

class CKVT : public juce::AudioProcessor,
             public ZQXDelegate
{
public:
    static constexpr int numOutputBuses = OutputBusMap::numBuses;
    static constexpr int numMeterSlots = 34;
    static constexpr long wantedOpenFiles = 2048;
    static constexpr int numGroupParameterSets = 10;

    CKVT();
    ~CKVT() override;

    //==================================================================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;

    // The player editor, CKVTGUI.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    // The layout reads of this instance's editors; message thread.
    std::shared_ptr<LayoutReads> getLayoutReads();

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processorLayoutsChanged() override;

    //==================================================================================================================
    // Library and loading.

    // Rebuilds the program list from a ";"-separated folder list, queues the first instrument and remembers the
    // list in the user settings when it found any.
    void scanInstrumentFolders (const juce::String& folderList);

    // Requests an instrument by list index, or by path when the index is outside the list or a path is given,
    // with a saved settings part to apply after it loaded (empty for none). The path that is already pending
    // is not loaded again; with restoreOnly its settings part is applied once the loaded instrument is that one.
    void loadInstrument (int index, juce::String path, juce::MemoryBlock state, bool restoreOnly);

    juce::String getInstrumentFolderSpec() const;
    juce::StringArray getInstrumentPaths() const;
    juce::String getInstrumentName (const juce::String& path) const;
    juce::String getCurrentInstrumentPath() const;
    int getCurrentInstrumentIndex() const noexcept { return currentInstrumentIndex.load(); }
    juce::String getPendingInstrumentPath() const;
    // The latest request's load, when it failed.
    struct LoadFailure
    {
        juce::String path;
        juce::String reason;         // a sentence for the user, when more is known than that it could not be loaded
        bool restore = false;        // it restored a saved state
        std::uint64_t request = 0;   // its number
        bool shown = false;          // an editor has shown it
    };
    std::optional<LoadFailure> getLoadFailure() const;
    // An editor has shown the failure of that request.
    void loadFailureShown (std::uint64_t request);
    // The instrument that loaded last; unlike the current path it stays when a later load fails.
    juce::String getLastLoadedInstrumentPath() const;

    // The accent colour of the instrument last requested (ARGB), for the loading overlay.
    std::uint32_t getLoadingColour() const noexcept { return loadingColour.load(); }
    // A load runs from its request until the job of the latest load request has finished.
    bool isLoadingInstrument() const noexcept { return finishedLoadSequence.load() != latestLoadSequence.load(); }
    bool didLastLoadSucceed() const noexcept { return lastLoadSucceeded.load(); }
    // The fraction of the running load done, 0 to 1.
    float getLoadProgress() const noexcept { return loadProgressValue.load(); }
    // Jobs are queued on "Pool" or one is running.
    bool hasPendingJobs() const;
    // How many loads were requested, and the number of the last one whose job finished (both only grow). The
    // editor watches them from its own timer; the processor never calls into the editor.
    std::uint64_t getLoadRequestCount() const noexcept { return latestLoadSequence.load(); }
    std::uint64_t getFinishedLoadCount() const noexcept { return finishedLoadSequence.load(); }

    //==================================================================================================================
    // Meters: slots 0-31 the peak of each output channel (pair n of bus n), 32 and 33 the largest over the left and
    // the right channels. Raised by processBlock, read and cleared by the editor.
    void clearMeterPeaks() noexcept;
    float getMeterPeak (int index) const noexcept;

    // The engine, for the editor: read and changed only inside a ModelAccess or StructureChange (see above).
    ZInstrument& getEngine() noexcept { return engine; }

    // Holds the engine's model lock for a thread other than the audio thread. Waits while another thread holds it
    // briefly (unless waitForOthers is false), but never for a load: then granted() is false and the caller skips
    // its work. Host parameter changes that arrived meanwhile reach the engine before the lock is let go.
    class ModelAccess
    {
    public:
        explicit ModelAccess (CKVT& processor, bool waitForOthers = true);
        ~ModelAccess();
        bool granted() const noexcept { return holding; }

    private:
        CKVT& processor;
        bool holding = false;
        JUCE_DECLARE_NON_COPYABLE (ModelAccess)
    };

    // A short structure change: the model lock as ModelAccess takes it, and JUCE's callback lock (held even when the
    // model is not granted), so that no block renders meanwhile and the next one waits for the change instead of
    // coming out silent.
    class StructureChange
    {
    public:
        explicit StructureChange (CKVT& processor);
        bool granted() const noexcept { return model.granted(); }

    private:
        ModelAccess model;
        const juce::ScopedLock callback;
        JUCE_DECLARE_NON_COPYABLE (StructureChange)
    };

    // Stream blocks that came too late in real time and played as silence.
    std::uint64_t getStreamUnderruns() const noexcept { return engine.getStreamUnderruns(); }

    // Incoming notes, controllers and pitch bends for the editor's keyboard and note buttons, queued while the
    // editor wants them and the host renders in real time.
    EditorMidiQueue& getEditorMidiQueue() noexcept { return editorMidi; }

    // A host parameter changed: applied to the engine now, or by the thread that holds the model lock before it
    // lets it go.
    void hostParameterChanged (CKVTHostParameter& parameter);

    // Set whenever the engine changed its active groups or applied its parameters, or a host parameter changed;
    // the editor's refresh takes it.
    bool takeEditorRefreshRequest() noexcept { return editorRefreshWanted.exchange (false); }

    // Answers the search for a missing sample's folder after its own folder and the remembered ones; called on the
    // message thread. By default the system's folder dialog.
    void setSampleFolderChooser (MissingSampleSearch::FolderChooser chooser);

    //==================================================================================================================
    // ZQXDelegate
    bool loadProgress (float progress, const std::string& groupName, const std::string& samplePath) override;
    void activeGroupsChanged() override;
    void requestSampleFile (const std::string& samplePath, char* answer) override;
    void parametersChanged() override;

private:
    static BusesProperties makeBuses();
    std::uint64_t queueRequest (int index, juce::String path, const juce::MemoryBlock& state, bool restoreOnly);
    // A load as it is queued: the instrument, the list index it was asked for by, the settings part to apply after
    // it, the request's number and whether it restores a saved state.
    struct LoadJob
    {
        juce::String path;
        int index = -1;
        juce::MemoryBlock state;
        std::uint64_t sequence = 0;
        bool restore = false;
    };
    void runLoadJob (const LoadJob& job);
    void runApplyStateJob (const juce::String& path, const juce::MemoryBlock& state, std::uint64_t sequence);
    void applySettingsPart (const PluginStateBlock::ParsedSettings& saved);
    void writeLiveState (juce::MemoryBlock& destData, const juce::String& path);

    // A state of the engine and the number of host changes made before it was taken.
    struct LiveState
    {
        juce::MemoryBlock block;
        std::uint64_t hostChanges = 0;
    };
    LiveState takeLiveState (const juce::String& path);
    void writeRequestedState (juce::MemoryBlock& destData);
    void finishLoad (const LoadJob& job, bool succeeded, const LiveState& snapshot);
    void prepareEngine();
    void releaseModel();
    void applyPendingParameters();
    void applyHostParameter (const CKVTHostParameter& parameter);
    // Applies every host change made since the given request.
    void reapplyHostChangesSince (std::uint64_t request);
    using HostChangeFilter = std::function<bool (const CKVTHostParameter&)>;
    bool hostChanged (const HostChangeFilter& wanted) const;
    // Writes the wanted host changes into a settings part; false when it holds no settings.
    bool writeHostChangesInto (juce::MemoryBlock& settingsPart, const HostChangeFilter& wanted) const;
    // Appends the path and, when the host made wanted changes, the file's own settings with those changes on top.
    void writePathWithHostChanges (juce::MemoryBlock& destData, const juce::String& path, const HostChangeFilter& wanted) const;
    // Appends a saved state with the wanted host changes written into its settings part.
    void appendWithHostChanges (juce::MemoryBlock& destData, const juce::MemoryBlock& state, const HostChangeFilter& wanted) const;
    void createHostParameters();
    void updateBusMap();

    ZInstrument engine;

    const juce::String vendorName { "Tansysoft" };
    const juce::String productName { "Tansy Sampler Player" };

    // Library and load bookkeeping, shared by the message, host and pool threads under stateLock (never taken on
    // the audio thread).
    mutable juce::CriticalSection stateLock;
    juce::CriticalSection requestLock;  // serialises requests: their sequence, dropping and queueing
    juce::StringArray instrumentPaths;
    juce::HashMap<juce::String, juce::String> instrumentNames;
    juce::String currentInstrumentPath;
    juce::String pendingInstrumentPath;      // the latest instrument asked for; empty after its load failed
    LoadFailure lastFailure;                 // of the latest request whose load failed
    juce::String lastLoadedInstrumentPath;   // the instrument whose load succeeded last
    juce::String instrumentFolderSpec;
    juce::MemoryBlock restoredState;         // the last restored block until it is applied or superseded
    std::uint64_t restoredStateSequence = 0;
    std::uint64_t restoredStateHostChanges = 0;  // the host changes made before the restore
    LiveState lastConsistentState;           // what the engine held when it last matched its path
    bool engineMatchesCurrentPath = true;

    std::atomic<int> currentInstrumentIndex { -1 };
    std::atomic<bool> lastLoadSucceeded { true };
    std::atomic<float> loadProgressValue { 0.0f };
    std::atomic<std::uint32_t> loadingColour { 0 };
    std::atomic<std::uint64_t> requestSequence { 0 };
    std::atomic<std::uint64_t> latestLoadSequence { 0 };
    std::atomic<std::uint64_t> finishedLoadSequence { 0 };
    std::atomic<bool> shuttingDown { false };
    std::atomic<bool> editorRefreshWanted { false };

    // Set by a load job from before it takes the model lock until its last step under it; ModelAccess gives up
    // while it is set.
    std::atomic<bool> loadRunning { false };
    std::atomic<std::uint64_t> runningLoadSequence { 0 };
    std::atomic<float> requestedSampleRate { 0.0f };
    std::atomic<bool> parametersPending { false };  // some host parameter waits for the model lock
    std::atomic<bool> hostParametersChanged { false };
    std::atomic<std::uint64_t> hostChangeCount { 0 };
    std::vector<CKVTHostParameter*> hostParameters;  // owned by the processor's parameter tree

    // Nested processing pauses: processing resumes when the last one ends.
    class ProcessingPause
    {
    public:
        explicit ProcessingPause (CKVT& processor);
        ~ProcessingPause();

    private:
        CKVT& processor;
        JUCE_DECLARE_NON_COPYABLE (ProcessingPause)
    };
    juce::CriticalSection pauseLock;
    int pauseCount = 0;  // under pauseLock

    juce::SharedResourcePointer<PluginSettings> settings;
    DesktopLookAndFeel lookAndFeel;  // the desktop's default while this processor is the newest
    MissingSampleSearch::FolderChooser sampleFolderChooser { MissingSampleSearch::chooseFolderWithDialog };  // under stateLock
    std::function<void()> searchForWaiter;  // a load's sample search, for a message thread waiting offline; under stateLock

    // Offline, waits until every queued or running request is done (see above).
    void completeRequestsWhenOffline();
    void restoreState (const void* data, int sizeInBytes);

    std::array<std::atomic<float>, numMeterSlots> meterPeaks;

    EditorMidiQueue editorMidi;
    OutputBusMap busMap;
    juce::AudioBuffer<float> discardBuffer;
    std::array<float*, OutputBusMap::numEngineChannels> engineChannels {};

    std::unique_ptr<juce::ThreadPool> loadPool;
    std::shared_ptr<LayoutReads> layoutReads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CKVT)
};
