#pragma once

#include <atomic>
#include <cstdint>

#include "engine/VoiceEnvelope.h"

class ZInstrument;
class ZZone;
struct StreamWindow;

// Plays one zone for one note: reads the zone's frames at a fractional position with one of the interpolation
// kernels, applies the envelope and the per-channel gains (ramped 0.01 per frame toward the zone's values), follows
// the engine's pitch bend, a per-voice glide and the LFO's pitch modulation, loops or stops at the zone's frame
// limits, and can be released, fast-released, stopped or stolen. A stolen voice fast-releases and then starts the
// note recorded as pending. Voices live in the engine's fixed pool; nothing is allocated per note.
//
// Everything runs on the audio thread, except stop() during teardown with processing suspended. isActive() may be
// read from the streaming worker.
class ZVoice
{
public:
    // The largest step in frames per output frame (twelve octaves up for a sound at the engine's rate). A larger
    // or undefined step from damaged settings is held here, so positions stay finite and far inside the integer
    // range the reads convert them to.
    static constexpr double maximumIncrement = 4096.0;

    explicit ZVoice (ZInstrument& owner) noexcept : instrument (owner) {}
    virtual ~ZVoice() = default;

    ZVoice (const ZVoice&) = delete;
    ZVoice& operator= (const ZVoice&) = delete;

    // A new note on an idle voice, a re-target (legato) on an active one, or only recorded while a restart is
    // pending. Returns true when the voice plays the note now.
    virtual bool start (ZZone* zone, std::uint8_t note, std::uint8_t velocity, std::uint8_t channelTag);

    // One output frame. Returns false, writing nothing useful, when the voice is silent or ends on this frame.
    virtual bool render (float& left, float& right);

    // Frames from up to to of the engine's current run (VoiceRun), each as render() gives it, into left[k] and
    // right[k] (0 where render() gives false). Returns the frame after the last one rendered: to, or earlier just
    // after a frame on which the voice ended and took up a pending note (its zone may have changed).
    virtual int renderRun (int from, int to, float* left, float* right);

    virtual ZZone* getZone() const noexcept { return zone; }
    virtual bool isActive() const noexcept { return active.load (std::memory_order_acquire); }
    virtual bool isReleasing() const noexcept { return envelope.releasing; }
    virtual void release();
    virtual void fastRelease();
    virtual void stop();
    // The arguments name the new note; start() records it afterwards.
    virtual void steal (ZZone* zone, std::uint8_t note, std::uint8_t velocity, std::uint8_t channelTag);
    virtual void cancelPending();
    virtual bool hasPendingRestart() const noexcept { return pendingRestart; }
    ZZone* getPendingZone() const noexcept { return pendingRestart ? pendingZone : nullptr; }
    virtual std::uint8_t getNote() const noexcept { return note; }
    virtual std::uint8_t getChannel() const noexcept { return channel; }
    virtual double getStartTime() const noexcept { return startTime; }
    virtual void setStartTime (double ms) noexcept { startTime = ms; }
    virtual bool isSustained() const noexcept { return sustained; }
    virtual void setSustained (bool isHeld) noexcept { sustained = isHeld; }
    virtual bool matchesPending (std::uint8_t pendingNoteNumber, std::uint8_t channelTag) const noexcept;
    virtual void advanceEnvelope();
    virtual void readInterpolated (double readPosition, float& left, float& right);
    virtual void readFrame (int frame, float& left, float& right, bool otherHalf);

    void updateIncrement();

    // The voice's place in its engine's pool; -1 for a voice outside any pool.
    void setPoolIndex (int index) noexcept { poolIndex = index; }
    int getPoolIndex() const noexcept { return poolIndex; }

    float getEnvelope() const noexcept { return envelope.level; }
    double getPosition() const noexcept { return position; }
    double getIncrement() const noexcept { return increment; }

protected:
    ZInstrument& instrument;
    int poolIndex = -1;

    ZZone* zone = nullptr;
    bool mono = false;
    bool streaming = false;
    bool int16Samples = false;
    std::int32_t streamBufferFrames = 0;
    std::int32_t interpolation = 0;
    std::atomic<bool> active { false };
    VoiceEnvelope envelope;
    bool sustained = false;
    double startTime = 0.0;
    bool pendingRestart = false;
    bool fastReleasing = false;
    // The last pitch update applied an LFO detune, so the next frame recomputes the increment even when the
    // modulation has stopped in between.
    bool pitchModulated = false;
    ZZone* pendingZone = nullptr;
    std::uint8_t pendingNote = 0;
    std::uint8_t pendingVelocity = 0;
    std::uint8_t pendingChannel = 0;
    double increment = 1.0;
    double baseIncrement = 1.0;
    double position = 0.0;
    std::uint8_t note = 0;
    std::uint8_t originNote = 0;
    std::uint8_t channel = 0;
    double gainLeft = 0.0;
    double gainRight = 0.0;
    float velocityGain = 1.0f;
    float glideRatio = 1.0f;
    float glideTarget = 1.0f;
    float glideStep = 0.0f;
    float glideTime = 0.0f;
    float previousLeft = 0.0f;
    float previousRight = 0.0f;

    int renderRunFrameByFrame (int from, int to, float* left, float* right);
    // A run that reads the frames of a streaming voice's window (renderRun's result).
    int renderStreamRun (int from, int to, float* left, float* right, const std::int16_t* frames, const StreamWindow& window);
    int renderStreamRun (int from, int to, float* left, float* right, const float* frames, const StreamWindow& window);

private:
    template <typename Sample>
    int renderSampleRun (int from, int to, float* left, float* right, const Sample* frames, const StreamWindow* window);
    template <typename Sample, std::int32_t kernel, bool monoSound, bool streamed>
    int renderSampleRun (int from, int to, float* left, float* right, const Sample* frames, const StreamWindow* window);

    void startNewNote (ZZone& newZone, std::uint8_t newNote, std::uint8_t velocity);
    void setUpGlide (bool retarget, std::uint8_t newNote);
    void rampGains (float& left, float& right);
    void advancePosition();
};
