#include <cmath>

#include "engine/Interpolation.h"
#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"
#include "engine/ZVoice.h"
#include "engine/ZZone.h"

// A memory voice renders a run of frames in one loop over its zone's samples: the same arithmetic as render(),
// frame by frame in the same order, with the zone's settings and derived values read once per run and the kernel
// and sample type fixed. Frames near the ends of the sample data, and frames on which the envelope ends, go through
// render() itself.

namespace
{
constexpr double gainStep = static_cast<double> (0.01f);

template <std::int32_t kernel>
inline float kernelAt (float t, float yMinus1, float y0, float y1, float y2) noexcept
{
    if constexpr (kernel == Interpolation::low)
        return interpolateLinear (t, y0, y1);
    else if constexpr (kernel == Interpolation::mid)
        return interpolateHermite (t, yMinus1, y0, y1, y2);
    else
        return interpolateOptimal2x (t, yMinus1, y0, y1, y2);
}

inline float sampleValue (std::int16_t s) noexcept { return static_cast<float> (s) * (1.0f / 32768.0f); }
inline float sampleValue (float s) noexcept { return s; }

inline void rampToward (double& current, double target) noexcept
{
    if (std::fabs (current - target) < gainStep)
        current = target;
    else
        current += current < target ? gainStep : -gainStep;
}
} // namespace

int ZVoice::renderRun (int from, int to, float* left, float* right)
{
    if (! isActive())
    {
        for (int k = from; k < to; ++k)
            left[k] = right[k] = 0.0f;
        return to;
    }

    if (streaming || zone == nullptr)
        return renderRunFrameByFrame (from, to, left, right);

    const int kernel = interpolation == Interpolation::low || interpolation == Interpolation::mid ? interpolation : Interpolation::high;
    const bool monoSound = zone->isMono();

    const auto dispatch = [&] (const auto* frames) {
        using Sample = std::remove_cv_t<std::remove_pointer_t<decltype (frames)>>;
        switch (kernel * 2 + (monoSound ? 1 : 0))
        {
            case 0:  return renderMemoryRun<Sample, Interpolation::low, false> (from, to, left, right, frames);
            case 1:  return renderMemoryRun<Sample, Interpolation::low, true> (from, to, left, right, frames);
            case 2:  return renderMemoryRun<Sample, Interpolation::mid, false> (from, to, left, right, frames);
            case 3:  return renderMemoryRun<Sample, Interpolation::mid, true> (from, to, left, right, frames);
            case 4:  return renderMemoryRun<Sample, Interpolation::high, false> (from, to, left, right, frames);
            default: return renderMemoryRun<Sample, Interpolation::high, true> (from, to, left, right, frames);
        }
    };

    if (zone->usesInt16Samples())
        return dispatch (zone->getInt16Frames());
    return dispatch (zone->getFloatFrames());
}

int ZVoice::renderRunFrameByFrame (int from, int to, float* left, float* right)
{
    for (int k = from; k < to; ++k)
    {
        instrument.enterRunFrame (k);
        const ZZone* before = zone;
        float l = 0.0f, r = 0.0f;
        if (! render (l, r))
            l = r = 0.0f;
        left[k] = l;
        right[k] = r;

        if (zone != before)
            return k + 1;
    }
    return to;
}

template <typename Sample, std::int32_t kernel, bool monoSound>
int ZVoice::renderMemoryRun (int from, int to, float* left, float* right, const Sample* frames)
{
    const VoiceRun& run = instrument.getVoiceRun();
    const auto& settings = zone->settings;
    const bool looping = settings.playMode >= PlayMode::loop;
    const auto loopStart = static_cast<double> (settings.loopStart.load());
    const auto loopEnd = static_cast<double> (settings.loopEnd.load());
    const auto endFrame = static_cast<double> (settings.endFrame.load());
    const EnvelopeRates rates { zone->attackRate, zone->decayRate, zone->releaseRate, zone->sustainLevel };
    const bool fastRate = pendingRestart || fastReleasing;
    const float zoneGain = zone->gain;
    const auto targetLeft = static_cast<double> (zoneGain * zone->leftGain * velocityGain);
    const auto targetRight = static_cast<double> (zoneGain * zone->rightGain * velocityGain);
    const bool lfoDeep = instrument.settings.lfoDepth > 0.0f;
    constexpr std::size_t channels = monoSound ? 1 : 2;
    // Positions from 1 up to (not including) held - 2 have all four kernel points inside the data.
    const double lastFastPosition = static_cast<double> (zone->heldFrames()) - 2.0;
    // Held at a fixed level: no attack, release or decay moves the envelope.
    const bool steadyEnvelope = ! envelope.attacking && ! envelope.releasing && rates.decayRate == 0.0f;

    // Pass 1, frame by frame: where each frame reads, and its envelope and gains; the voice's state advances.
    // It stops early at a frame that must go through render() (slowFrame) or after the frame that ends the note.
    std::int32_t whole[VoiceRun::maxFrames];
    float fraction[VoiceRun::maxFrames];
    bool onFrame[VoiceRun::maxFrames];
    float level[VoiceRun::maxFrames];
    double leftGain[VoiceRun::maxFrames], rightGain[VoiceRun::maxFrames];

    int end = to;
    bool slowFrame = false, ended = false;
    for (int k = from; k < to; ++k)
    {
        if (! (position >= 1.0 && position < lastFastPosition))
        {
            end = k;
            slowFrame = true;
            break;
        }

        const auto i = static_cast<std::int64_t> (position);
        const double offset = position - static_cast<double> (i);
        whole[k] = static_cast<std::int32_t> (i);
        fraction[k] = static_cast<float> (offset);
        onFrame[k] = offset == 0.0;

        if (! steadyEnvelope)
        {
            VoiceEnvelope next = envelope;
            if (! next.advance (rates, fastRate))
            {
                end = k;
                slowFrame = true;
                break;
            }
            envelope = next;
        }
        level[k] = envelope.level;

        rampToward (gainLeft, targetLeft);
        rampToward (gainRight, targetRight);
        leftGain[k] = gainLeft;
        rightGain[k] = gainRight;

        if (glideTime > 0.0f)
        {
            if (std::fabs (glideStep) > std::fabs (glideTarget - glideRatio))
                glideRatio = glideTarget;
            else
                glideRatio += glideStep;

            instrument.enterRunFrame (k);
            updateIncrement();
        }
        else if (run.pitchGliding[k] || lfoDeep || pitchModulated)
        {
            instrument.enterRunFrame (k);
            updateIncrement();
        }

        double nextPosition = position + increment;
        if (looping && nextPosition - loopEnd >= 0.0 && loopEnd > loopStart)
        {
            nextPosition = loopStart + (nextPosition - loopEnd);
            if (nextPosition >= loopEnd)
                nextPosition = loopStart + std::fmod (nextPosition - loopStart, loopEnd - loopStart);
        }
        position = nextPosition;

        if (! (nextPosition >= 0.0 && nextPosition < endFrame))
        {
            end = k + 1;
            ended = true;
            break;
        }
    }

    // Pass 2: the samples through the kernel, times the envelope and the gains.
    for (int k = from; k < end; ++k)
    {
        const auto* at = frames + static_cast<std::size_t> (whole[k]) * channels;
        const float t = fraction[k];
        float l = kernelAt<kernel> (t, sampleValue (at[-static_cast<std::ptrdiff_t> (channels)]), sampleValue (at[0]),
                                    sampleValue (at[channels]), sampleValue (at[2 * channels]));
        float r = l;
        if constexpr (! monoSound)
            r = kernelAt<kernel> (t, sampleValue (at[-1]), sampleValue (at[1]), sampleValue (at[3]), sampleValue (at[5]));

        if (onFrame[k])
        {
            l = sampleValue (at[0]);
            r = sampleValue (at[channels - 1]);
        }

        l *= level[k];
        r *= level[k];
        left[k] = static_cast<float> (static_cast<double> (l) * leftGain[k]);
        right[k] = static_cast<float> (static_cast<double> (r) * rightGain[k]);
    }

    if (slowFrame)
        return renderRunFrameByFrame (end, end + 1, left, right);

    if (ended)
    {
        stop();
        if (! isActive())
            left[end - 1] = right[end - 1] = 0.0f;
    }

    return end;
}
