#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ZInstrument.h"
#include "engine/ZQXDelegate.h"
#include "gui/CLookAndFeel.h"
#include "plugin/CKVTParameters.h"
#include "plugin/EditorMidiQueue.h"
#include "plugin/MissingSampleSearch.h"
#include "plugin/OutputBusMap.h"
#include "plugin/PluginSettings.h"
#include "plugin/PluginStateBlock.h"

// The plug-in's processor: adapts one engine to its host. Buses, audio callback, programs, the instrument
// library, background loading on the one-thread pool "Pool", the saved state and the engine's call-backs.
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

    // The accent colour of the instrument last requested (ARGB), for the loading overlay.
    std::uint32_t getLoadingColour() const noexcept { return loadingColour.load(); }
    // A load is queued or running.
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

    // The engine, for the editor. Changes to its groups (not to settings values) are made under a
    // ScopedEngineLock.
    ZInstrument& getEngine() noexcept { return engine; }

    // Holds the engine against loads, state jobs and sample-rate changes; host parameter changes and sample rates
    // that arrive meanwhile reach the engine when it is let go. Never taken on the audio thread, and on the
    // message thread only while no load runs: a load may be waiting for the message thread (a missing sample).
    class ScopedEngineLock
    {
    public:
        explicit ScopedEngineLock (CKVT& processorToLock) : processor (processorToLock) { processor.engineLock.enter(); }
        ~ScopedEngineLock()
        {
            processor.engineLock.exit();
            processor.applyDeferredChanges();
        }

    private:
        CKVT& processor;
        JUCE_DECLARE_NON_COPYABLE (ScopedEngineLock)
    };

    // Holds the engine like ScopedEngineLock when nobody else does, else nothing (isLocked false): for the message
    // thread, which must never wait for a load.
    class ScopedEngineTryLock
    {
    public:
        explicit ScopedEngineTryLock (CKVT& processorToLock)
            : processor (processorToLock), locked (processorToLock.engineLock.tryEnter()) {}
        ~ScopedEngineTryLock()
        {
            if (! locked)
                return;
            processor.engineLock.exit();
            processor.applyDeferredChanges();
        }
        bool isLocked() const noexcept { return locked; }

    private:
        CKVT& processor;
        const bool locked;
        JUCE_DECLARE_NON_COPYABLE (ScopedEngineTryLock)
    };

    // Incoming notes, controllers and pitch bends for the editor's keyboard and note buttons, queued while the
    // editor wants them and the host renders in real time.
    EditorMidiQueue& getEditorMidiQueue() noexcept { return editorMidi; }

    // A host parameter changed: applied to the engine now, or as soon as a load or state job lets it go.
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
    void runLoadJob (const juce::String& path, int index, const juce::MemoryBlock& state, std::uint64_t sequence);
    void runApplyStateJob (const juce::String& path, const juce::MemoryBlock& state, std::uint64_t sequence);
    void applySavedState (const juce::MemoryBlock& state);
    void applySettingsPart (const PluginStateBlock::ParsedSettings& saved);
    void finishRestore (std::uint64_t sequence);
    void writeLiveState (juce::MemoryBlock& destData);
    void takeConsistentSnapshot();
    void applyRequestedSampleRate();
    void applyDeferredChanges();
    void applyPendingParameters();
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
    juce::String pendingInstrumentPath;
    juce::String instrumentFolderSpec;
    juce::MemoryBlock restoredState;         // the last restored block until it is applied or superseded
    std::uint64_t restoredStateSequence = 0;
    juce::MemoryBlock lastConsistentState;   // what the engine held when it last matched its path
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

    // Held while the engine's groups and voices are replaced or rebuilt: by loads, state application, sample
    // rate changes and reset. The audio thread never takes it (loads suspend processing instead).
    juce::CriticalSection engineLock;
    std::atomic<float> requestedSampleRate { 0.0f };
    std::atomic<bool> sampleRateChanged { false };  // set by prepareToPlay until the rate reached the engine
    std::atomic<bool> parametersPending { false };  // some host parameter waits for the engine
    std::vector<CKVTHostParameter*> hostParameters;  // owned by the processor's parameter tree
    float appliedSampleRate = 0.0f;

    juce::SharedResourcePointer<PluginSettings> settings;
    CLookAndFeel lookAndFeel;  // the desktop's default while this processor lives
    MissingSampleSearch::FolderChooser sampleFolderChooser { MissingSampleSearch::chooseFolderWithDialog };  // under stateLock

    std::array<std::atomic<float>, numMeterSlots> meterPeaks;

    EditorMidiQueue editorMidi;
    OutputBusMap busMap;
    juce::AudioBuffer<float> discardBuffer;
    std::array<float*, OutputBusMap::numEngineChannels> engineChannels {};

    std::unique_ptr<juce::ThreadPool> loadPool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CKVT)
};
