#pragma once

#include "engine/dsp/BuiltInImpulseResponse.h"
#include "engine/dsp/ZOnePoleLowPass.h"
#include "engine/dsp/fftconvolver/ImprovConv.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

// One channel of two effects of the chain, of which each unit runs one:
// - the overdrive: the sample is upsampled eight times by a linear ramp, driven through a model of an op-amp gain
//   stage whose gain follows the drive, clipped by the curve of two anti-parallel diodes (SoftClipTable, read with
//   a 4-point cubic), low-passed at the base rate's Nyquist frequency and mixed with the dry sample;
// - the impulse stage: the sample is convolved with the built-in cabinet response, with fixed gains before and
//   after; it replaces the signal.
//
// Drive, gain and mix are limited to 0 .. 1 (a value that is not a number is ignored). The gain stage is designed
// for rates of 1 kHz to 192 kHz only: its single-precision coefficients grow with (16·rate)², and above that range
// their rounding can put a pole on the unit circle. Other rates are limited to the range; a rate that is not a
// finite positive number keeps the last one. A gain-stage result that is not finite (from non-finite input) clears
// the stage's history.
class ZDistortion
{
public:
    ZDistortion();
    ~ZDistortion();

    ZDistortion (const ZDistortion&) = delete;
    ZDistortion& operator= (const ZDistortion&) = delete;

    // Advances the drive's change detector one step and, while it moves or when the rate changed, designs the gain
    // stage for this drive and rate.
    void setDrive (float newDrive, double newSampleRate);
    void setGain (float newGain);
    void setMix (float newMix);

    void processOverdrive (float& sample) noexcept;
    // The overdrive of two units (the two channels) at once: each computes as processOverdrive does, step by step
    // side by side, so that their filters' feedback chains overlap.
    static void processOverdrivePair (ZDistortion& left, ZDistortion& right, float& leftSample, float& rightSample) noexcept;
    // processOverdrivePair over n frames in place, with the same result.
    static void processOverdrivePairRun (ZDistortion& left, ZDistortion& right, float* leftSamples,
                                         float* rightSamples, int n) noexcept;
    void processConvolution (float& sample) noexcept;
    // processConvolution over n samples in place, with the same result.
    void processConvolutionRun (float* samples, int n) noexcept;

    // Copies the built-in response and builds the convolver from it.
    void loadImpulseResponse();

    // Designs the anti-image low-pass for half the base rate at the oversampled rate and clears the gain stage.
    void prepareOutputFilter();
    void resetToneHistory() noexcept;

    static constexpr int oversampling = 8;
    static constexpr float defaultMakeUpGain = 6.2215986f;
    static constexpr float minimumDesignRate = 1000.0f;
    static constexpr float maximumDesignRate = 192000.0f;
    static constexpr float convolutionInputGain = 0.02f;
    static constexpr float convolutionOutputGain = 2.7f;
    static constexpr float wetLevel = 0.38f;

    float getSampleRate() const noexcept { return sampleRate; }
    float getLastDrive() const noexcept { return lastDrive; }
    float getMakeUpGain() const noexcept { return makeUpGain; }

    // The gain stage's coefficients as designed: b0, b1, b2, a0, a1, a2 (not normalised).
    std::array<float, 6> getToneCoefficients() const noexcept
    {
        return { toneB0, toneB1, toneB2, toneA0, toneA1, toneA2 };
    }

    const fftconvolver::ImprovConv& getConvolver() const noexcept { return convolver; }
    const float* getImpulseResponse() const noexcept { return impulseResponse.get(); }

    // The clipping curve as the overdrive reads it: the gain-stage output limited to ±4.5 (a value that is not a
    // number reads as 0) and interpolated from the table.
    static float clipCurve (float y) noexcept;

private:
    // The overdrive's state, copied into locals over a run so that it stays in registers.
    struct OverdriveState;

    void designToneStage (double driveAmount, double rate) noexcept;
    static float clipCurveIn (const float* table, float y) noexcept;
    static void clipCurveRun (const float* table, float* values, int n) noexcept;

    const float* clipTable = nullptr;
    float previousInput = 0.0f;
    float toneA0 = 0.0f, toneA1 = 0.0f, toneA2 = 0.0f, toneB0 = 0.0f, toneB1 = 0.0f, toneB2 = 0.0f;
    float toneX1 = 0.0f, toneX2 = 0.0f, toneY1 = 0.0f, toneY2 = 0.0f;
    ZOnePoleLowPass outputFilter;
    float makeUpGain = defaultMakeUpGain;
    float lastDrive = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> drive;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mix;
    float sampleRate = 44100.0f;
    fftconvolver::ImprovConv convolver;
    std::unique_ptr<float[]> impulseResponse;

    float safeDrive = 0.9f; // the last usable drive, for a change that is not a number
};
