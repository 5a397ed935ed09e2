#pragma once

#include "engine/dsp/ZDelayFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// Two independent delay lines with feedback of the unfiltered delayed signal, a wet path through a 12 kHz low-pass
// and a 150 Hz high-pass, and a dry/wet mix that glides linearly. Runs and is set up on the audio thread (the
// effects rack hands parameters over); prepare runs while processing is stopped.
class ZStereoDelay
{
public:
    static constexpr std::int32_t lineSize = 1536000; // 8 seconds at 192 kHz
    static constexpr float maximumTime = 8.0f;

    ZStereoDelay();

    // Zeroes both lines, both positions and both last outputs.
    void clear();

    // clear, the mix ramp set to 10 ms at the rate with its value jumping to its target, and the wet filters
    // designed for the rate with their histories cleared.
    void prepare (double sampleRate);

    // A time of at most 8 seconds is stored with its length trunc (seconds * sampleRate), limited to the line; a
    // longer one (or one that is not a number) is ignored. A length of 0 or below acts as a one-frame delay.
    void setDelayTimeLeft (float seconds, float sampleRate) noexcept { setTime (timeLeft, lengthLeft, seconds, sampleRate); }
    void setDelayTimeRight (float seconds, float sampleRate) noexcept { setTime (timeRight, lengthRight, seconds, sampleRate); }

    void setFeedback (float newFeedback) noexcept { feedback = newFeedback; }
    void setMix (float newMix) noexcept { mix.setTargetValue (newMix); }

    // One frame; the results are left in outLeft and outRight (getOutLeft, getOutRight).
    void process (float left, float right) noexcept
    {
        const float delayedLeft = lineLeft[static_cast<std::size_t> (writeIndexLeft)];
        const float delayedRight = lineRight[static_cast<std::size_t> (writeIndexRight)];
        lineLeft[static_cast<std::size_t> (writeIndexLeft)] = delayedLeft * feedback + left;
        lineRight[static_cast<std::size_t> (writeIndexRight)] = delayedRight * feedback + right;
        ++writeIndexLeft;
        ++writeIndexRight;

        const float m = mix.getNextValue();
        const float wetLeft = highPass[0].process (lowPass[0].process (delayedLeft));
        const float wetRight = highPass[1].process (lowPass[1].process (delayedRight));
        outLeft = (1.0f - m) * left + m * wetLeft;
        outRight = (1.0f - m) * right + m * wetRight;

        if (writeIndexLeft >= lengthLeft)
            writeIndexLeft = 0;

        if (writeIndexRight >= lengthRight)
            writeIndexRight = 0;
    }

    float getOutLeft() const noexcept { return outLeft; }
    float getOutRight() const noexcept { return outRight; }
    std::int32_t getLengthLeft() const noexcept { return lengthLeft; }
    std::int32_t getLengthRight() const noexcept { return lengthRight; }
    float getTimeLeft() const noexcept { return timeLeft; }
    float getTimeRight() const noexcept { return timeRight; }
    float getFeedback() const noexcept { return feedback; }
    float getMixTarget() const noexcept { return mix.getTargetValue(); }
    bool isMixGliding() const noexcept { return mix.isSmoothing(); }

private:
    static void setTime (float& time, std::int32_t& length, float seconds, float sampleRate) noexcept;

    std::int32_t writeIndexLeft = 0, writeIndexRight = 0;
    std::int32_t lengthLeft = 0, lengthRight = 0;
    float outLeft = 0.0f, outRight = 0.0f;
    float timeLeft = 0.0f, timeRight = 0.0f;
    float feedback = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mix;
    std::vector<float> lineLeft, lineRight;
    ZDelayFilter highPass[2];
    ZDelayFilter lowPass[2];
};
