/*
 * Adds voice runs into the output pairs, clips finished frames, and converts LFO and dB values
 * into output gains, with both gain helpers capped at maximumGain.
 */
#include "engine/RenderMix.h"

#include <algorithm>
#include <cmath>

#include "engine/GainLimits.h"

void addVoiceRun (float* const* channels, int numChannels, int start, int from, int to, const float* left,
                  const float* right, const RunGains& gains, int outputBus) noexcept
{
    // The lambda mixes into one pair, so the main pair and an extra bus share one loop.
    const auto mixInto = [&] (float* outLeft, float* outRight) {
        // A steady run reads its three gains once from frame 0 instead of per frame.
        if (gains.steady)
        {
            const float outputGain = gains.outputGain[0], panLeft = gains.panLeft[0], panRight = gains.panRight[0];
            for (int k = from; k < to; ++k)
            {
                outLeft[start + k] += left[k] * outputGain * panLeft;
                outRight[start + k] += right[k] * outputGain * panRight;
            }
            return;
        }

        for (int k = from; k < to; ++k)
        {
            outLeft[start + k] += left[k] * gains.outputGain[k] * gains.panLeft[k];
            outRight[start + k] += right[k] * gains.outputGain[k] * gains.panRight[k];
        }
    };

    // Runs unconditionally, so channels must hold at least two pointers.
    mixInto (channels[0], channels[1]);

    // outputBus < numChannels / 2 is the same test as 2 * outputBus + 1 < numChannels, without the overflow.
    if (outputBus >= 1 && outputBus < numChannels / 2)
        mixInto (channels[2 * outputBus], channels[2 * outputBus + 1]);
}

void clipOutputFrame (float* const* channels, int numChannels, int index) noexcept
{
    // Rounds down to even: with 5 channels, pairedChannels is 4 and channel 4 is untouched.
    const int pairedChannels = (numChannels / 2) * 2;
    for (int c = 0; c < pairedChannels; ++c)
    {
        float& sample = channels[c][index];
        // NaN fails both comparisons and reaches the self-inequality test, which only NaN passes.
        // Infinities clip to plus or minus 1.
        if (sample > 1.0f)
            sample = 1.0f;
        else if (sample < -1.0f)
            sample = -1.0f;
        else if (sample != sample)
            sample = 0.0f;
    }
}

float expressionGain (float lfoValue, float depth) noexcept
{
    // Examples: lfo 1 and depth 1 give 1; lfo -1 and depth 1 give 0; lfo -1 and depth 2 give |-1 +
    // 0.5| = 0.5.
    const float product = lfoValue * depth * 0.5f;
    const auto gain = static_cast<float> (std::fabs (static_cast<double> (product) + 0.5));
    return std::min (gain, maximumGain);
}

float outputGainTargetFor (float gainDb, float previousTarget) noexcept
{
    // -6 dB gives about 0.501. A NaN dB or an overflow to infinity keeps previousTarget, while
    // -infinity dB gives 0.
    const float gain = std::pow (10.0f, gainDb / 20.0f);
    if (! std::isfinite (gain))
        return previousTarget;
    // Anything below -120 dB snaps to exact silence.
    return gain < 0.000001f ? 0.0f : std::min (gain, maximumGain);
}
