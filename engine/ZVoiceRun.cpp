#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/Interpolation.h"
#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"
#include "engine/ZVoice.h"
#include "engine/ZZone.h"

// A voice renders a run of frames in one loop over its zone's samples (a streaming voice: over its preload or one
// stream block): the same arithmetic as render(), frame by frame in the same order, with the zone's settings and
// derived values read once per run and the kernel and sample type fixed. Frames near the ends of the sample data or
// of a stream block, and frames on which the envelope ends, go through render() itself.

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

inline float sampleValue (std::int32_t s) noexcept { return static_cast<float> (s) * (1.0f / 32768.0f); }
inline float sampleValue (float s) noexcept { return s; }

// True when count additions of step to at (at >= 0, step > 0), each to the sum before, round nowhere: at and step
// are multiples of a power of two q, and every sum stays below 2^53 q, so each is a double. The k-th sum is then
// at + k * step, which needs no chain of dependent additions.
inline bool sumsAreExact (double at, double step, int count) noexcept
{
    int exponent = 0;
    std::frexp (at + step * static_cast<double> (count) + 1.0, &exponent);
    const double quantum = std::ldexp (1.0, exponent - 53);
    const double atUnits = at / quantum, stepUnits = step / quantum;
    return atUnits == std::trunc (atUnits) && stepUnits == std::trunc (stepUnits);
}

// The positions at, at + step, ... of count frames, each handed to place (j, position), and the position after
// them into at: the sums one after the other, or all at once where they are exact.
template <typename Place>
inline void stepPositions (double& at, double step, int count, Place&& place) noexcept
{
    if (count <= 0)
        return;

    if (sumsAreExact (at, step, count))
    {
        for (int j = 0; j < count; ++j)
            place (j, at + static_cast<double> (j) * step);
        at += static_cast<double> (count) * step;
        return;
    }

    for (int j = 0; j < count; ++j)
    {
        place (j, at);
        at += step;
    }
}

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

    if (zone->usesInt16Samples())
        return renderSampleRun (from, to, left, right, zone->getInt16Frames(), nullptr);
    return renderSampleRun (from, to, left, right, zone->getFloatFrames(), nullptr);
}

int ZVoice::renderStreamRun (int from, int to, float* left, float* right, const std::int16_t* frames, const StreamWindow& window)
{
    return renderSampleRun (from, to, left, right, frames, &window);
}

int ZVoice::renderStreamRun (int from, int to, float* left, float* right, const float* frames, const StreamWindow& window)
{
    return renderSampleRun (from, to, left, right, frames, &window);
}

template <typename Sample>
int ZVoice::renderSampleRun (int from, int to, float* left, float* right, const Sample* frames, const StreamWindow* window)
{
    const int kernel = interpolation == Interpolation::low || interpolation == Interpolation::mid ? interpolation : Interpolation::high;
    const bool monoSound = zone->isMono();

    const auto dispatch = [&] (auto streamed) {
        constexpr bool s = decltype (streamed)::value;
        switch (kernel * 2 + (monoSound ? 1 : 0))
        {
            case 0:  return renderSampleRun<Sample, Interpolation::low, false, s> (from, to, left, right, frames, window);
            case 1:  return renderSampleRun<Sample, Interpolation::low, true, s> (from, to, left, right, frames, window);
            case 2:  return renderSampleRun<Sample, Interpolation::mid, false, s> (from, to, left, right, frames, window);
            case 3:  return renderSampleRun<Sample, Interpolation::mid, true, s> (from, to, left, right, frames, window);
            case 4:  return renderSampleRun<Sample, Interpolation::high, false, s> (from, to, left, right, frames, window);
            default: return renderSampleRun<Sample, Interpolation::high, true, s> (from, to, left, right, frames, window);
        }
    };

    if (window != nullptr)
        return dispatch (std::true_type {});
    return dispatch (std::false_type {});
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

template <typename Sample, std::int32_t kernel, bool monoSound, bool streamed>
int ZVoice::renderSampleRun (int from, int to, float* left, float* right, const Sample* frames, const StreamWindow* window)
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
    constexpr std::ptrdiff_t channels = monoSound ? 1 : 2;
    // Positions from 1 up to (not including) this one have all four kernel points inside the data, and a whole
    // part that fits an int32.
    const double lastFastPosition = std::min (static_cast<double> (zone->heldFrames()) - 2.0, 2147483647.0);
    // A streaming voice reads at its stream position (less the window's base), which moves by the increment in
    // force before the frame's pitch update and never wraps; the voice's position only loops and ends the note.
    double streamAt = 0.0, streamBase = 0.0, readEnd = 0.0, blockEnd = 0.0;
    if constexpr (streamed)
    {
        streamAt = *window->position;
        streamBase = window->base;
        readEnd = window->readEnd;
        blockEnd = window->blockEnd;
    }
    // Frame k of a streaming voice reads inside the window at offset, and its next stream position stays in the
    // block.
    const auto streamFrameFits = [&] (double offset, double nextStreamAt) {
        return offset >= 1.0 && offset < readEnd && nextStreamAt >= streamBase && nextStreamAt < blockEnd;
    };

    // Held at a fixed level: no attack, release or decay moves the envelope.
    const bool steadyEnvelope = ! envelope.attacking && ! envelope.releasing && rates.decayRate == 0.0f;

    // Pass 1, frame by frame: where each frame reads (the whole and fractional part of its position), its envelope
    // level and gains; the voice's state advances. It stops early at a frame that must go through render() (slowFrame), or after the frame on which
    // the note ends.
    std::int32_t whole[VoiceRun::maxFrames];
    float fraction[VoiceRun::maxFrames];

    // Frame k reads at the position: its whole and fractional part.
    const auto readAt = [&] (int k, double readPosition) {
        const auto w = static_cast<std::int32_t> (readPosition);
        const double offset = readPosition - static_cast<double> (w);
        whole[k] = w;
        fraction[k] = static_cast<float> (offset);
    };

    float level[VoiceRun::maxFrames];
    double leftGain[VoiceRun::maxFrames], rightGain[VoiceRun::maxFrames];

    // The loop works on local copies of the voice's state (kept in registers), written back after it.
    double at = position, step = increment, gainL = gainLeft, gainR = gainRight;
    VoiceEnvelope env = envelope;

    int end = to;
    bool slowFrame = false, ended = false;

    // The next read position; false when the note ends there.
    const auto advance = [&] {
        double next = at + step;
        if (looping && next - loopEnd >= 0.0 && loopEnd > loopStart)
        {
            next = loopStart + (next - loopEnd);
            if (next >= loopEnd)
                next = loopStart + std::fmod (next - loopStart, loopEnd - loopStart);
        }
        at = next;
        return next >= 0.0 && next < endFrame;
    };

    // Most runs hold a steady note: the envelope, the gains and the increment stay as they are, and only the
    // position moves.
    const bool steadyPitch = glideTime <= 0.0f && ! lfoDeep && ! pitchModulated && ! run.anyPitchGliding;
    const bool steadyRun = steadyPitch && steadyEnvelope && gainL == targetLeft && gainR == targetRight;
    // A gain that is a float value (as a settled gain is) gives the same product in single precision: the double
    // product of two floats is exact, so both round once, to the same float. The level and gains of such a run
    // are used as constants, not through the per-frame arrays.
    const bool steadyAmplitude = steadyRun && static_cast<double> (static_cast<float> (gainL)) == gainL
                                 && static_cast<double> (static_cast<float> (gainR)) == gainR;
    // A steady run whose gains are not float values gives every frame the same level and gains through the arrays.
    const auto holdAmplitude = [&] {
        if (steadyAmplitude)
            return;
        std::fill (level + from, level + end, env.level);
        std::fill (leftGain + from, leftGain + end, gainL);
        std::fill (rightGain + from, rightGain + end, gainR);
    };
    if (steadyRun && streamed)
    {
        int k = from;

        if (step > 0.0 && streamAt - streamBase >= 1.0)
        {
            // Frames whose next positions (both) lie a whole frame below their limits in exact arithmetic stay
            // below them after the rounding of up to 128 sums: they need no check.
            const double wrapAt = looping && loopEnd > loopStart ? loopEnd : std::numeric_limits<double>::infinity();
            const double stretchEnd = std::min (wrapAt, endFrame);
            const double streamEnd = std::min (streamBase + readEnd, blockEnd);
            const double room = (std::min (stretchEnd - at, streamEnd - streamAt) - 1.0) / step;
            const int unchecked = room > 0.0 ? static_cast<int> (std::min (room, static_cast<double> (to - k))) : 0;
            if (unchecked > 0 && sumsAreExact (at, step, unchecked))
            {
                stepPositions (streamAt, step, unchecked, [&, first = k] (int j, double p) { readAt (first + j, p - streamBase); });
                at += static_cast<double> (unchecked) * step;
                k += unchecked;
            }
            else
            {
                for (const int uncheckedEnd = k + unchecked; k < uncheckedEnd; ++k)
                {
                    readAt (k, streamAt - streamBase);
                    streamAt += step;
                    at += step;
                }
            }
        }

        for (; k < to; ++k)
        {
            const double nextStreamAt = streamAt + step;
            if (! streamFrameFits (streamAt - streamBase, nextStreamAt))
            {
                end = k;
                slowFrame = true;
                break;
            }
            readAt (k, streamAt - streamBase);
            streamAt = nextStreamAt;

            if (! advance())
            {
                end = k + 1;
                ended = true;
                break;
            }
        }

        holdAmplitude();
    }
    else if (steadyRun)
    {
        // Moving forward, a position below this one neither wraps, nor ends the note, nor leaves the fast range.
        const double wrapAt = looping && loopEnd > loopStart ? loopEnd : std::numeric_limits<double>::infinity();
        const double stretchEnd = std::min ({ wrapAt, endFrame, lastFastPosition });
        for (int k = from; k < to;)
        {
            if (! (at >= 1.0 && at < lastFastPosition))
            {
                end = k;
                slowFrame = true;
                break;
            }

            if (step > 0.0)
            {
                // Frames whose next position lies a whole frame below the stretch's end in exact arithmetic stay
                // below it after the rounding of up to 128 sums: they need no check.
                const double room = (stretchEnd - at - 1.0) / step;
                const int unchecked = room > 0.0 ? static_cast<int> (std::min (room, static_cast<double> (to - k))) : 0;
                stepPositions (at, step, unchecked, [&, first = k] (int j, double p) { readAt (first + j, p); });
                k += unchecked;

                for (; k < to; ++k)
                {
                    readAt (k, at);
                    const double next = at + step;
                    if (! (next < stretchEnd))
                        break;
                    at = next;
                }
                if (k == to)
                    break;
            }
            else
            {
                readAt (k, at);
            }

            // Frame k leaves the stretch (or moves backwards): the full step.
            ++k;
            if (! advance())
            {
                end = k;
                ended = true;
                break;
            }
        }

        holdAmplitude();
    }
    else
    {
        for (int k = from; k < to; ++k)
        {
            const double nextStreamAt = streamAt + step;
            if constexpr (streamed)
            {
                const double offset = streamAt - streamBase;
                if (! streamFrameFits (offset, nextStreamAt))
                {
                    end = k;
                    slowFrame = true;
                    break;
                }
                readAt (k, offset);
            }
            else
            {
                if (! (at >= 1.0 && at < lastFastPosition))
                {
                    end = k;
                    slowFrame = true;
                    break;
                }
                readAt (k, at);
            }

            if (! steadyEnvelope)
            {
                VoiceEnvelope next = env;
                if (! next.advance (rates, fastRate))
                {
                    end = k;
                    slowFrame = true;
                    break;
                }
                env = next;
            }
            level[k] = env.level;

            rampToward (gainL, targetLeft);
            rampToward (gainR, targetRight);
            leftGain[k] = gainL;
            rightGain[k] = gainR;

            if (glideTime > 0.0f)
            {
                if (std::fabs (glideStep) > std::fabs (glideTarget - glideRatio))
                    glideRatio = glideTarget;
                else
                    glideRatio += glideStep;

                instrument.enterRunFrame (k);
                updateIncrement();
                step = increment;
            }
            else if (run.pitchGliding[k] || lfoDeep || pitchModulated)
            {
                instrument.enterRunFrame (k);
                updateIncrement();
                step = increment;
            }

            streamAt = nextStreamAt;
            if (! advance())
            {
                end = k + 1;
                ended = true;
                break;
            }
        }
    }

    position = at;
    if constexpr (streamed)
        *window->position = streamAt;
    gainLeft = gainL;
    gainRight = gainR;
    envelope = env;

    // Pass 2, over whole arrays: each frame's points as stored, then (in loops the compiler can vectorise) the
    // kernel times the envelope and the gains.

    // points[lane][j][k]: frame whole[k] - 1 + j as stored, the frames the kernel reads (the linear kernel reads
    // only j = 1 and 2). A stereo 16-bit frame is gathered as one 32-bit word, its left sample in the low half as
    // the data lies in memory on a little-endian machine; other frames one sample per channel.
    constexpr bool packed = std::is_same_v<Sample, std::int16_t> && ! monoSound
                            && std::endian::native == std::endian::little;
    constexpr int firstPoint = kernel == Interpolation::low ? 1 : 0;
    constexpr int lastPoint = kernel == Interpolation::low ? 2 : 3;
    using Stored = std::conditional_t<packed, std::uint32_t, std::conditional_t<std::is_same_v<Sample, float>, float, std::int32_t>>;
    constexpr std::ptrdiff_t lanes = packed ? 1 : channels;

    // The linear kernel's two packed frames lie side by side: one 64-bit word, the first frame in the low half.
    constexpr bool packedPair = packed && kernel == Interpolation::low;
    std::uint64_t pairs[packedPair ? VoiceRun::maxFrames : 1];
    Stored points[lanes][packedPair ? 1 : 4][packedPair ? 1 : VoiceRun::maxFrames];
    for (int k = from; k < end; ++k)
    {
        const auto* frame = frames + static_cast<std::ptrdiff_t> (whole[k]) * channels;
        if constexpr (packedPair)
        {
            std::memcpy (&pairs[k], frame, sizeof (std::uint64_t));
        }
        else
        {
            for (int j = firstPoint; j <= lastPoint; ++j)
            {
                if constexpr (packed)
                    std::memcpy (&points[0][j][k], frame + (j - 1) * 2, sizeof (std::uint32_t));
                else
                    for (std::ptrdiff_t c = 0; c < channels; ++c)
                        points[c][j][k] = frame[(j - 1) * channels + c];
            }
        }
    }

    // Channel c of point j for frame k.
    const auto point = [&] (std::ptrdiff_t c, int j, int k) -> float {
        if constexpr (packedPair)
        {
            const auto shift = static_cast<unsigned> ((j - 1) * 32 + c * 16);
            return sampleValue (static_cast<std::int32_t> (static_cast<std::int16_t> ((pairs[k] >> shift) & 0xFFFFu)));
        }
        else if constexpr (packed)
        {
            const std::uint32_t pair = points[0][j][k];
            return sampleValue (static_cast<std::int32_t> (static_cast<std::int16_t> (c == 0 ? pair & 0xFFFFu : pair >> 16)));
        }
        else
        {
            return sampleValue (points[c][j][k]);
        }
    };

    // Channel c of frame k: the kernel's value times the level.
    const auto value = [&] (std::ptrdiff_t c, int k, float levelAtK) {
        const float y0 = point (c, 1, k);
        float interpolated;
        if constexpr (kernel == Interpolation::low)
            interpolated = interpolateLinear (fraction[k], y0, point (c, 2, k));
        else
            interpolated = kernelAt<kernel> (fraction[k], point (c, 0, k), y0, point (c, 2, k), point (c, 3, k));
        // The frame itself where the position falls on one. The linear kernel gives it for 16-bit samples:
        // y0 + (y1 - y0) * 0 is y0 when both are finite.
        if constexpr (kernel == Interpolation::low && std::is_same_v<Sample, std::int16_t>)
            return interpolated * levelAtK;
        // Otherwise selected bitwise so the loop has no branch. From position 1 on, the smallest fraction is at
        // least 2^-52, so its float is 0 only on a frame.
        const std::uint32_t onFrame = fraction[k] == 0.0f ? ~0u : 0u;
        const auto chosen = (std::bit_cast<std::uint32_t> (y0) & onFrame)
                            | (std::bit_cast<std::uint32_t> (interpolated) & ~onFrame);
        return std::bit_cast<float> (chosen) * levelAtK;
    };

    if (steadyAmplitude)
    {
        // Both channels in one loop, which reads each frame's points once.
        const auto singleLeft = static_cast<float> (gainL), singleRight = static_cast<float> (gainR);
        const float steadyLevel = env.level;
        for (int k = from; k < end; ++k)
        {
            left[k] = value (0, k, steadyLevel) * singleLeft;
            right[k] = value (channels - 1, k, steadyLevel) * singleRight;
        }
    }
    else
    {
        for (int k = from; k < end; ++k)
            left[k] = static_cast<float> (static_cast<double> (value (0, k, level[k])) * leftGain[k]);
        for (int k = from; k < end; ++k)
            right[k] = static_cast<float> (static_cast<double> (value (channels - 1, k, level[k])) * rightGain[k]);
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
