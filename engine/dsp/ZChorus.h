#pragma once

#include "engine/dsp/ZChorusDelayLine.h"
#include "engine/dsp/ZChorusLfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Stereo chorus: each channel read from its own line at a sine-modulated delay, each line fed with its input plus
// the other line's delayed output, and the delayed signal mixed with the dry one.
class ZChorus
{
public:
    static constexpr int rampSteps = 441;

    ZChorus();

    // Reallocates and clears both lines for 100 ms at the rate and sets the LFOs back to 0.7 and 0.9 Hz (phases
    // and write positions are kept).
    void prepare (float sampleRate);

    void process (float& left, float& right) noexcept
    {
        const float d = depth.getNextValue();
        const float cL = lfoLeft.tick();
        const float cR = lfoRight.tick();

        delayLeft = static_cast<float> (centre * 200.0f + (cL + 1.01) * d * 100.0 + 0.002);
        delayRight = static_cast<float> (centre * 220.0f + (cR + 1.01) * d * 100.0 + 0.0015);

        const float wetLeft = lineLeft.readInterpolated (delayLeft);
        const float wetRight = lineRight.readInterpolated (delayRight);
        lineLeft.write (left + crossFeedback * wetRight);
        lineRight.write (right + crossFeedback * wetLeft);

        const float m = mix.getNextValue();
        left = (1.0f - m) * left + m * wetLeft;
        right = (1.0f - m) * right + m * wetRight;
    }

    // Parameters the effects rack sets.
    void setRates (float leftHz, float rightHz) noexcept { lfoLeft.setFrequency (leftHz); lfoRight.setFrequency (rightHz); }
    void setDepth (float newDepth) noexcept { depth.setTargetValue (newDepth); }
    void setMix (float newMix) noexcept { mix.setTargetValue (newMix); }

    const ZChorusLfo& getLfoLeft() const noexcept { return lfoLeft; }
    const ZChorusLfo& getLfoRight() const noexcept { return lfoRight; }
    const ZChorusDelayLine& getLineLeft() const noexcept { return lineLeft; }
    const ZChorusDelayLine& getLineRight() const noexcept { return lineRight; }
    float getDelayLeft() const noexcept { return delayLeft; }
    float getDelayRight() const noexcept { return delayRight; }
    float getDepthTarget() const noexcept { return depth.getTargetValue(); }
    float getMixTarget() const noexcept { return mix.getTargetValue(); }
    bool isGliding() const noexcept { return depth.isSmoothing() || mix.isSmoothing(); }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depth { 0.5f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mix { 0.5f };
    float centre = 0.5f;
    float crossFeedback = 0.45f;
    float delayLeft = 0.0f, delayRight = 0.0f;
    ZChorusLfo lfoLeft, lfoRight;
    ZChorusDelayLine lineLeft, lineRight;
};
