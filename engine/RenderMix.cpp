#include "engine/RenderMix.h"

#include <algorithm>
#include <cmath>

#include "engine/GainLimits.h"

void addVoiceFrame (float* const* channels, int numChannels, int index, float left, float right,
                    const OutputGains& gains, int outputBus) noexcept
{
    const float l = left * gains.outputGain * gains.panLeft;
    const float r = right * gains.outputGain * gains.panRight;
    channels[0][index] += l;
    channels[1][index] += r;

    // outputBus < numChannels / 2 is the same test as 2 * outputBus + 1 < numChannels, without the overflow.
    if (outputBus >= 1 && outputBus < numChannels / 2)
    {
        channels[2 * outputBus][index] += l;
        channels[2 * outputBus + 1][index] += r;
    }
}

void clipOutputFrame (float* const* channels, int numChannels, int index) noexcept
{
    const int pairedChannels = (numChannels / 2) * 2;
    for (int c = 0; c < pairedChannels; ++c)
    {
        float& sample = channels[c][index];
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
    const float product = lfoValue * depth * 0.5f;
    const auto gain = static_cast<float> (std::fabs (static_cast<double> (product) + 0.5));
    return std::min (gain, maximumGain);
}

float outputGainTargetFor (float gainDb, float previousTarget) noexcept
{
    const float gain = std::pow (10.0f, gainDb / 20.0f);
    if (! std::isfinite (gain))
        return previousTarget;
    return gain < 0.000001f ? 0.0f : std::min (gain, maximumGain);
}
