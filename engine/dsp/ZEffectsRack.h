#pragma once

#include "engine/SharedField.h"
#include "engine/ZInstrumentSettings.h"
#include "engine/dsp/ZChorus.h"
#include "engine/dsp/ZDistortion.h"
#include "engine/dsp/ZReverb.h"
#include "engine/dsp/ZStereoDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

// The effect chain of the main output pair: overdrive, impulse-response stage, stereo delay, chorus and reverb, in
// that order, each only while switched on.
//
// update may run on any thread while the audio thread processes: it derives the unit parameters into shared fields
// and the audio thread hands them to the units before its next frame. prepare runs while processing is stopped.
class ZEffectsRack
{
public:
    ZEffectsRack();

    // Derives the unit parameters from the settings. With the reverb disabled and a positive reverb send, the reverb
    // runs as a send and the block's reverb fields are overwritten with the send values.
    void update (ZInstrumentSettings& settings);

    // Sets the units up for a sample rate, clears their memories and re-derives the rate-dependent parameters of the
    // stages that are on. A rate that is not a positive number is ignored; others are limited to 1 kHz .. 768 kHz.
    void prepare (double newSampleRate);

    // Stored for the next update; nothing else changes.
    void setTempo (float bpm, std::int32_t denominator) noexcept;

    void processSample (float& left, float& right) noexcept;
    // processSample over n frames in place, stage by stage, with the same result.
    void processRun (float* left, float* right, int n) noexcept;

    // The time of one delay line: a note value of the host tempo for a sync value 1 to 13 with a positive tempo,
    // otherwise the free time.
    static float delayLineTime (std::int32_t sync, float freeTime, float bpm, std::int32_t denominator) noexcept;

    static constexpr double minimumSampleRate = 1000.0;
    static constexpr double maximumSampleRate = 768000.0;
    static constexpr float maximumFeedback = 0.99f;
    static constexpr float maximumInput = 1.0e6f; // 120 dB above full scale

    double getSampleRate() const noexcept { return sampleRate; }
    float getTempo() const noexcept { return tempo; }
    std::int32_t getTimeSigDenominator() const noexcept { return timeSigDenominator; }

    // The units as the audio thread last set them up.
    const ZReverb& getReverb() const noexcept { return reverb; }
    const ZStereoDelay& getDelay() const noexcept { return delay; }
    const ZChorus& getChorus() const noexcept { return chorus; }
    const ZDistortion& getOverdrive (int channel) const noexcept { return overdrive[channel]; }
    const ZDistortion& getImpulseStage (int channel) const noexcept { return impulseStage[channel]; }
    bool isDelayOn() const noexcept { return delayOn; }
    bool isChorusOn() const noexcept { return chorusOn; }
    bool isReverbOn() const noexcept { return reverbOn; }
    bool isDistortionOn() const noexcept { return distortionOn; }
    bool isConvolutionOn() const noexcept { return convolutionOn; }

    // Hands derived parameters to the units; processSample and processRun do this themselves when they changed.
    void applyParameters() noexcept;

private:
    // Unit parameters derived by update, taken over by the audio thread.
    struct Derived
    {
        SharedField<std::int32_t> distortionOn { 0 }, delayOn { 0 }, chorusOn { 0 }, reverbOn { 0 }, convolutionOn { 0 };
        SharedField<float> drive { 1.0f }, distortionGain { 0.7f }, distortionMix { 0.5f };
        SharedField<float> timeLeft { 0.0f }, timeRight { 0.0f }, feedback { 0.0f }, delayMix { 1.0f };
        SharedField<float> chorusRateLeft { 0.7f }, chorusRateRight { 0.9f }, chorusDepth { 0.5f }, chorusMix { 0.5f };
        SharedField<float> roomSize { 0.5f }, damping { 0.5f }, wetLevel { 0.33f }, dryLevel { 0.4f }, width { 1.0f };
    };

    ZReverb reverb;
    ZStereoDelay delay;
    ZDistortion overdrive[2];
    ZDistortion impulseStage[2];
    ZChorus chorus;
    SharedField<double> sampleRate { 48000.0 };
    bool distortionOn = false, delayOn = false, chorusOn = false, reverbOn = false;
    bool convolutionOn = false;
    SharedField<float> tempo { 120.0f };
    SharedField<std::int32_t> timeSigDenominator { 4 };

    Derived derived;
    std::atomic<std::uint32_t> derivedVersion { 0 };
    std::uint32_t appliedVersion = 0;
};
