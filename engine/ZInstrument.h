#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/LinearRamp.h"
#include "engine/SampleLoad.h"
#include "engine/SharedField.h"
#include "engine/VoiceRun.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrumentSettings.h"
#include "engine/ZMidiEvent.h"
#include "engine/ZQXDelegate.h"
#include "engine/ZQXThreadClient.h"
#include "engine/ZVoice.h"
#include "engine/dsp/ZBiquad.h"
#include "engine/dsp/ZEffectsRack.h"
#include "engine/dsp/ZLFO.h"
#include "engine/platform/FileStream.h"
#include "engine/platform/Mutex.h"

// The sound engine: one per plug-in instance. It owns the instrument model (settings, texts, image, layout and the
// groups with their zones) and renders it one sample frame at a time into the host's buffers.
//
// Threads: who may change what, and when
// --------------------------------------
// - The audio thread (renderBlock, and the event dispatch inside it) takes no lock of the model. It may read the
//   structure freely, because the structure changes only while processing is stopped.
// - The structure is the group list, the current group, the zones, the voice pool and what setSampleRate prepares
//   (effect buffers, zone rates). It changes only while no block renders: the owner stops processing first (the
//   plug-in suspends processing; engine tests simply do not render meanwhile). The one exception is the active
//   list, which the audio thread's trigger rules change while it renders; other threads see it only through each
//   group's atomic active flag (isGroupActive), and change it only while processing is stopped.
// - Every other thread that reads or changes the model (group readers, state saves and restores, host parameters,
//   the loader, the editor) holds modelLock, a recursive lock the audio thread never touches; the group operations
//   below take it themselves, and a caller holds it (getModelLock) across a sequence that must stay consistent.
// - Settings fields are single atomics and SharedFields: any thread may write a value; recomputing derived state
//   (updateParameters, ZGroup::updateZones) is done by a modelLock holder.
// - Voices: the audio thread plays and releases them. Other threads ask for a release of every voice with
//   requestVoiceRelease, which the next block carries out.
// - Streaming: the worker walks the voices under serviceLock, which the voice pool rebuild and clear also take
//   (after modelLock). In real time a stream block that is late plays as silence and counts as an underrun; when
//   rendering offline (setNonRealtime) the audio thread fills a late block itself under serviceLock first, so an
//   offline render is exact.
// - Sample memory: a load reuses the replaced instrument's sample memory and hands what is left over to the
//   module's releasing thread, which gives it back to the system; nothing reads that memory any more. A load
//   frees what still waits for that thread itself, and waits up to a second for what the thread is freeing, before
//   it reads what the system has available. Loads of every instance count the new memory they take in the module's
//   one ledger (SampleMemoryLedger, under its own lock, which no other lock is taken inside), so that loads running
//   at once share the memory. Zones of a load that read the same sound (same file in the same version, same
//   shape) in memory mode share its frames, which nothing writes after the load; the last zone that goes (on the
//   loading thread, processing stopped) frees them. The last engine that goes stops the releasing thread.
class ZDSVoice;

class ZInstrument : public ZQXThreadClient
{
public:
    static constexpr int minimumPolyphony = 1;
    static constexpr int maximumPolyphony = 1024;
    static constexpr int minimumStreamBufferFrames = 2;
    static constexpr int maximumStreamBufferFrames = 1 << 17;
    // Polyphony times stream length, at most: the streaming pool's buffers stay within 256 MiB.
    static constexpr int maximumPoolStreamFrames = 1 << 24;

    // Events queued between two blocks beyond this many are dropped: the queue never allocates once built.
    static constexpr std::size_t eventQueueCapacity = 4096;

    ZInstrument();
    ~ZInstrument() override;

    ZInstrument (const ZInstrument&) = delete;
    ZInstrument& operator= (const ZInstrument&) = delete;

    // The instrument model, read and written in place. The texts and the image change only while an instrument
    // loads, with processing suspended.
    ZInstrumentSettings settings;
    std::string name;
    std::string vendor;
    std::int32_t imageSize = 0;
    std::unique_ptr<std::uint8_t[]> imageData; // null: the built-in background
    std::string reservedText;
    std::string layoutXml;

    void setDelegate (ZQXDelegate* newDelegate) noexcept { delegate.store (newDelegate); }
    ZQXDelegate* getDelegate() const noexcept { return delegate.load(); }

    // Shared lookups.
    static float semitonesToRatio (float semitones) noexcept;
    static float decibelsToGain (float decibels) noexcept;
    static float velocityCurveValue (int curve, std::uint8_t velocity) noexcept;

    // Groups.
    ZGroup* addGroup (const std::string& groupName);
    int getNumGroups() const;
    ZGroup* getGroup (int index) const;
    ZGroup* getCurrentGroup() const;
    int getCurrentGroupIndex() const;
    void selectGroup (int index);
    bool isGroupActive (const ZGroup* group) const;
    void activateGroup (ZGroup* group);
    void deactivateGroup (ZGroup* group);
    void deactivateAllGroups();
    void clear();

    // While more than 1,000 sample files are open in the process and zones stream from disk, closes the files of
    // zones idle for over a second (they reopen when next read) until the count is back at 1,000. The loader calls
    // it, with processing suspended.
    void closeIdleSoundFiles();

    // Copies the saved engine settings over their active copies. Values from a file are brought into range on the
    // way: polyphony to minimumPolyphony ... maximumPolyphony, the stream length to minimumStreamBufferFrames ...
    // maximumStreamBufferFrames, and shorter still where the pool would exceed maximumPoolStreamFrames. The saved
    // copies keep what the file held.
    void applySavedEngineSettings();

    // Voice pool: polyphony voices (kept within minimumPolyphony ... maximumPolyphony), streaming ones when
    // diskStreaming is on. rebuildVoicePool and deleteVoices stop every voice first.
    void rebuildVoicePool();
    void deleteVoices();
    void stopAllVoices();
    // Nothing while the engine is being destroyed. Otherwise every active voice (only those held by the pedal when
    // onlySustained) is released, at the fast rate when fast. The audio thread's, or while processing is stopped.
    void releaseVoices (bool onlySustained, bool fast);
    // Any thread: the next block starts by releasing every active voice, at the fast rate when any request since the
    // last block asked for it. Never waits.
    void requestVoiceRelease (bool fast = false) noexcept { voiceReleaseRequested.fetch_or (fast ? fastRelease : normalRelease); }
    int getNumVoices() const noexcept { return voiceCount; }
    // Called by a pool voice as it starts a note: the render loop visits only the voices listed as sounding.
    void addSoundingVoice (const ZVoice& voice) noexcept;
    ZVoice* getVoice (int index) const noexcept { return index >= 0 && index < voiceCount ? voiceTable[index] : nullptr; }

    // Parameters, tempo, sample rate and pitch bend.
    void updateParameters();
    void setTempo (float bpm, std::int32_t denominator);
    float getTempo() const noexcept { return tempo; }
    std::int32_t getTimeSigDenominator() const noexcept { return timeSigDenominator; }
    void setSampleRate (float rate);
    float getSampleRate() const noexcept { return sampleRate; }
    void setPitchBend (float bend);
    float getPitchBend() const noexcept { return pitchBend; }
    std::int32_t getPitchBendRange() const noexcept { return pitchBendRange; }
    float getPitchRatio() const noexcept { return pitchRatio; }
    bool isPitchGliding() const noexcept { return pitchGliding.load (std::memory_order_relaxed); }
    std::int32_t getLastNote() const noexcept { return lastNote; }
    float getLfoModulation() const noexcept { return lfoValue * ZLFO::usableDepth (settings.lfoDepth); }
    // The run of frames the voices render now, and the engine's values set to those of one of its frames (so the
    // getters above read what they would read while that frame renders).
    const VoiceRun& getVoiceRun() const noexcept { return run; }
    void enterRunFrame (int k) noexcept;
    const ZLFO& getLfo() const noexcept { return lfo; }
    const ZBiquad& getFilterLeft() const noexcept { return filterLeft; }
    const ZBiquad& getFilterRight() const noexcept { return filterRight; }
    const ZEffectsRack& getEffects() const noexcept { return effects; }
    bool isDestroying() const noexcept { return destroying.load(); }

    // The lock every thread but the audio thread holds while it reads or changes the model (see above).
    std::recursive_mutex& getModelLock() const noexcept { return modelLock; }

    // Offline rendering: a streaming voice then never plays a block before it is filled.
    void setNonRealtime (bool offline) noexcept { nonRealtime.store (offline, std::memory_order_relaxed); }
    bool isNonRealtime() const noexcept { return nonRealtime.load (std::memory_order_relaxed); }
    // Stream blocks that were not filled in time and played as silence, since the engine was made.
    std::uint64_t getStreamUnderruns() const noexcept { return streamUnderruns.load (std::memory_order_relaxed); }
    void countStreamUnderrun() noexcept { streamUnderruns.fetch_add (1, std::memory_order_relaxed); }
    // The audio thread, offline: fills every block voice has asked for, excluding the worker meanwhile.
    void serviceVoiceNow (ZDSVoice& voice);

    // MIDI. pushMidi may run on any thread. An offset of -1 places the event in the next block at the distance from
    // its start at which it arrived after the current block's start; an offset at or beyond a block's length acts
    // on its last frame. An event whose note, controller, velocity or value byte exceeds 127 is dropped, so every
    // 128-entry table stays in bounds, as is an event that finds the queue full.
    void pushMidi (int type, int channel, int data1, int data2, std::int32_t offset);
    void pushRawMidi (const std::uint8_t bytes[3], std::int32_t offset);
    // Called by the render loop before the voices render each frame; flushAll on the block's last frame.
    void dispatchEvents (int sampleIndex, bool flushAll);
    // Queues a value of 0 for every controller but 6, 7, 8, 10, 11, 40, 43, 72 to 76, 89, 91 and 121.
    void resetControllers();

    std::uint8_t getControllerValue (int number) const noexcept;
    std::uint8_t getProgramNumber() const noexcept { return programNumber.load (std::memory_order_relaxed); }
    bool isSustainPedalDown() const noexcept { return sustainPedal.load (std::memory_order_relaxed); }

    // Fills numChannels buffers of numSamples samples. Channels 0 and 1 are the main pair, 2n and 2n + 1 output
    // pair n. Fewer than two channels give silence.
    void renderBlock (float* const* channels, int numChannels, int numSamples);

    void serviceStreams() override;

    // Instrument files (InstrumentLoader.cpp, InstrumentHeader.cpp). loadFromFile replaces the instrument with the
    // file's and returns false for a file that cannot be opened or is damaged anywhere in its structure, and for
    // one whose samples need more memory than the load may take (getSampleMemoryShortage).
    bool loadFromFile (const std::string& path);

    // Why the last load failed for want of memory; none when it did not.
    struct SampleMemoryShortage
    {
        std::uint64_t neededBytes = 0;    // the sample memory the instrument needs (at least this much)
        std::uint64_t availableBytes = 0; // what the load could take
        bool allocationFailed = false;    // the system refused memory within that
    };
    std::optional<SampleMemoryShortage> getSampleMemoryShortage() const;

    // The load that is running on this engine, for its zones; null outside a load.
    SampleLoad* getSampleLoad() const noexcept { return sampleLoad; }
    // The file's accent colour, and its vendor (wantVendor) or name in out; 0 with out unchanged when the file is
    // no instrument file.
    static std::uint32_t readInstrumentHeader (const std::string& path, std::string& out, bool wantVendor);
    // The full native path of a sample path stored in an instrument file at instrumentPath.
    static std::string resolveSamplePath (const std::string& samplePath, const std::string& instrumentPath);
    // A zero-terminated string of at most maxBytes bytes including the zero; none when the zero byte is missing.
    static std::optional<std::string> readZeroTerminatedString (FileStream& stream, int maxBytes);

private:
    friend class InstrumentLoader;

    // The instrument file, kept open after a load whose samples it holds: its zones read from it. clear closes it
    // after the zones are gone.
    std::unique_ptr<FileStream> embeddedSampleStream;
    SampleLoad* sampleLoad = nullptr;                      // while a load runs
    std::optional<SampleMemoryShortage> memoryShortage;    // of the last load; under modelLock
    std::vector<std::unique_ptr<ZGroup>> groups;
    std::vector<ZGroup*> activeGroups;
    ZGroup* currentGroup = nullptr;

    platform::Mutex eventMutex;
    std::vector<ZMidiEvent> incomingEvents; // guarded by eventMutex
    double blockStartTime = 0.0;            // guarded by eventMutex
    std::vector<ZMidiEvent> pendingEvents;  // the audio thread's
    std::size_t nextEventIndex = 0;

    std::array<std::uint8_t, 128> noteVelocity;
    std::array<double, 128> noteOnTime {};
    std::array<std::atomic<std::uint8_t>, 128> controllerValues {};
    std::atomic<std::uint8_t> programNumber { 0 };
    std::atomic<bool> sustainPedal { false };

    std::atomic<bool> destroying { false };
    std::atomic<ZQXDelegate*> delegate { nullptr };

    ZLFO lfo;
    float lfoValue = 0.0f;
    VoiceRun run;
    float voiceLeft[VoiceRun::maxFrames] {};
    float voiceRight[VoiceRun::maxFrames] {};
    ZBiquad filterLeft, filterRight;
    ZEffectsRack effects;
    SharedField<float> tempo { 120.0f };
    SharedField<std::int32_t> timeSigDenominator { 4 };

    LinearRamp pitchRamp { 1.0f };
    SharedField<float> pitchRatio { 1.0f };
    SharedField<float> pitchRatioTarget { 1.0f };
    std::atomic<bool> pitchGliding { false };
    SharedField<float> pitchBend { 0.0f };
    SharedField<std::int32_t> pitchBendRange { 2 };
    SharedField<std::int32_t> lastNote { 60 };

    SharedField<float> panLeftGain { 1.0f };
    SharedField<float> panRightGain { 1.0f };
    LinearRamp outputGainRamp { 1.0f };
    float outputGain = 1.0f;
    SharedField<float> outputGainTarget { 1.0f };
    SharedField<float> sampleRate { 44100.0f };

    std::vector<std::unique_ptr<ZVoice>> voices;
    std::unique_ptr<ZVoice*[]> voiceTable;
    int voiceCount = 0;
    bool streamingVoices = false;
    // The pool indices of the voices that may sound, in pool order (the order their frames are summed in), and a
    // flag per pool voice for membership. Voices join as they start and leave when a render finds them silent.
    std::unique_ptr<int[]> soundingVoices;
    std::unique_ptr<bool[]> soundingListed;
    int soundingCount = 0;

    mutable std::recursive_mutex modelLock;
    platform::Mutex serviceLock;
    static constexpr int normalRelease = 1, fastRelease = 2;
    std::atomic<int> voiceReleaseRequested { 0 };  // normalRelease and fastRelease bits
    std::atomic<bool> nonRealtime { false };
    std::atomic<std::uint64_t> streamUnderruns { 0 };

    void setDefaultSettings();

    // The ...Locked variants take no lock: for the render loop and for callers that already hold modelLock.
    bool activateGroupLocked (ZGroup* group);
    bool deactivateGroupLocked (ZGroup* group);
    void deactivateAllGroupsLocked();
    int indexOfGroupLocked (const ZGroup* group) const;
    void notifyActiveGroupsChanged();

    // Voice pool operations for callers that hold modelLock (and serviceLock where voices go away).
    void deleteVoicesLocked();
    void stopAllVoicesLocked();
    void releaseVoicesLocked (bool onlySustained, bool fast);
    void renderVoices (float* const* channels, int numChannels, int start);
    void mixVoiceRun (float* const* channels, int numChannels, int start, int from, int to, const ZZone* zone) noexcept;

    // Event dispatch, inside the render loop.
    void dispatchEvent (const ZMidiEvent& event);
    void updateActiveGroups (const ZMidiEvent& event);
    void handleController (int number, int value);
    void triggerZones (ZGroup* group, const ZMidiEvent& event);
    void triggerReleaseZones (ZGroup* group, const ZMidiEvent& event);
    void chokeExclusiveGroup (std::int32_t number);
    ZVoice* allocateVoice();
    void releaseNote (std::uint8_t note, std::uint8_t tag);
    static bool playsThroughNoteOff (const ZZone* zone) noexcept;

    // A run of frames from start up to the next event (at most VoiceRun::maxFrames): the events due at start, the
    // engine's per-frame steps for each frame of the run, the voices over the run, then the main pair's filter,
    // effects and clipping over the run. Returns the frame after the run.
    int renderRun (float* const* channels, int numChannels, int start, int numSamples);
    int runEndAfter (int start, int numSamples) const noexcept;
    void stepPitchRamp();
    void stepOutputGainRamp();
    void applyLfoTarget();
    void filterAndProcessMainRun (float* const* channels, int start, int end) noexcept;

    // The LFO, tone filter and effect chain: parameters from the settings, and set-up for a sample rate.
    void updateSignalUnits();
    void prepareSignalUnits (float rate);
    void designToneFilter();
};
