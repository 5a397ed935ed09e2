#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/LinearRamp.h"
#include "engine/SharedField.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrumentSettings.h"
#include "engine/ZQXDelegate.h"
#include "engine/ZQXThreadClient.h"
#include "engine/platform/Mutex.h"

// The sound engine: one per plug-in instance. It owns the instrument model (settings, texts, image, layout and the
// groups with their zones) and renders it one sample frame at a time into the host's buffers.
//
// Threads and locks
// -----------------
// The settings block is shared without locks (every field is one atomic). Scalars that other threads set and the
// audio thread reads (targets, pan gains, tempo, sample rate) are SharedFields as well.
//
// The structure - the group list, the active list, the current group and the voice pool - is guarded by
// structureLock:
// - Every structural operation called from outside (adding, selecting, activating and deactivating groups, clear,
//   the voice pool) takes it for the duration of the change. None of them runs on the audio thread.
// - renderBlock only tries it once per block. When a structural change holds it, the block stays silent (its
//   buffers are already zeroed) and the queued events wait for the next block; the audio thread never waits.
// - Work that runs inside the render loop while it holds the lock (the trigger rules of event dispatch change the
//   active list) uses the unlocked variants (the ...Locked functions), never the public ones. For the same reason
//   a delegate notice that arrives from the render loop must not call back into a locking operation.
// - The active list keeps room for every group, so adding to it from the render loop never allocates.
//
// The streaming worker walks this engine's voices from its own thread. serviceLock guards that walk: the worker
// holds it for a service pass, and clear and the voice pool rebuild hold it (after structureLock) while they delete
// zones or voices, so the worker never sees freed ones. The audio thread never takes serviceLock.
class ZInstrument : public ZQXThreadClient
{
public:
    static constexpr int minimumPolyphony = 1;
    static constexpr int maximumPolyphony = 1024;
    static constexpr int minimumStreamBufferFrames = 2;
    static constexpr int maximumStreamBufferFrames = 1 << 17;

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

    // Copies the saved engine settings over their active copies. Values from a file are brought into range on the
    // way: polyphony to minimumPolyphony ... maximumPolyphony, the stream length to minimumStreamBufferFrames ...
    // maximumStreamBufferFrames. The saved copies keep what the file held.
    void applySavedEngineSettings();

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
    float getLfoModulation() const noexcept { return lfoValue * settings.lfoDepth; }
    bool isDestroying() const noexcept { return destroying.load(); }

    // Fills numChannels buffers of numSamples samples. Channels 0 and 1 are the main pair, 2n and 2n + 1 output
    // pair n. Fewer than two channels give silence.
    void renderBlock (float* const* channels, int numChannels, int numSamples);

    void serviceStreams() override;

private:
    std::vector<std::unique_ptr<ZGroup>> groups;
    std::vector<ZGroup*> activeGroups;
    ZGroup* currentGroup = nullptr;

    std::atomic<bool> destroying { false };
    std::atomic<ZQXDelegate*> delegate { nullptr };

    float lfoValue = 0.0f;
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

    mutable platform::Mutex structureLock;
    platform::Mutex serviceLock;

    void setDefaultSettings();

    bool activateGroupLocked (ZGroup* group);
    bool deactivateGroupLocked (ZGroup* group);
    void deactivateAllGroupsLocked();
    int indexOfGroupLocked (const ZGroup* group) const;
    void notifyActiveGroupsChanged();

    // The steps of one sample frame, in render order.
    void renderFrame (float* const* channels, int numChannels, int index);
    void stepPitchRamp();
    void stepOutputGainRamp();
    void applyLfoTarget();
};
