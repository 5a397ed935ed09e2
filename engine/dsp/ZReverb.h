#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// The stereo reverb of the chain: JUCE's reverb (eight parallel combs and four series all-passes per channel, with
// FreeVerb's tunings), computed with the same arithmetic in the same order, so its output is JUCE's to the bit. It
// runs each line over a piece of frames at a time, in stretches between the points where a line's position wraps,
// instead of reducing every position by a modulo.
class ZReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    ZReverb();

    const Parameters& getParameters() const noexcept { return parameters; }
    void setParameters (const Parameters& newParameters) noexcept;

    // Sizes the lines for the rate (allocating when a size changes), clears them and completes the ramps.
    void setSampleRate (double sampleRate);
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;

private:
    struct Line
    {
        void setSize (int newSize);
        void clear() noexcept;

        std::unique_ptr<float[]> buffer;
        int size = 0, index = 0;
        float last = 0.0f; // the combs' damping filter
    };

    static constexpr int numCombs = 8, numAllPasses = 4, pieceFrames = 64;

    void processPiece (float* left, float* right, int n) noexcept;

    Parameters parameters;
    float gain = 0.015f;
    Line comb[2][numCombs];
    Line allPass[2][numAllPasses];
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};
