/*
 * Copies a zone's sample frames from its sound file into voice buffers of the zone's sample width,
 * running through the loop and crossfading the end of each pass with the frames saved before
 * loopStart. The public overloads act only for the width the zone uses and leave the other a
 * no-op; the templates do the work. streamReadInto opens the reader, seeks, fills, then closes it
 * and updates the access time, so each call leaves the file closed.
 */
#include "engine/ZZone.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

template <typename Sample>
std::uint64_t ZZone::readFramesInto (Sample* destination, std::uint64_t frames, std::uint64_t destinationFrame)
{
    if (soundFile == nullptr || frames == 0)
        return 0;
    // destinationFrame counts frames, so the sample offset is that number times the reader's
    // channel count.
    auto* at = destination + destinationFrame * static_cast<std::uint64_t> (soundFile->channels());
    if constexpr (std::is_same_v<Sample, std::int16_t>)
        return soundFile->readInt16 (at, frames);
    else
        return soundFile->readFloat (at, frames);
}

std::uint64_t ZZone::readFrames (std::int16_t* destination, std::uint64_t frames, std::uint64_t destinationFrame)
{
    return int16Samples ? readFramesInto (destination, frames, destinationFrame) : 0;
}

std::uint64_t ZZone::readFrames (float* destination, std::uint64_t frames, std::uint64_t destinationFrame)
{
    return int16Samples ? 0 : readFramesInto (destination, frames, destinationFrame);
}

bool ZZone::crossfades() const noexcept
{
    return settings.loopCrossfade >= 1 && ! crossfadeFrames.empty();
}

// Writes exactly bufferFrames frames: up to the loop's end, whole passes through the loop, then the part of one more
// pass that fits. Each pass's end is crossfaded into the saved frames before loopStart. Frames a read does not
// deliver (the sound ran out, the file is short or gone) are silent. A position already past the loop's end, or a
// loop of no length, never writes outside the buffer.
template <typename Sample>
std::uint64_t ZZone::streamReadInto (std::uint64_t position, Sample* destination)
{
    if (soundFile == nullptr)
        return position;
    soundFile->ensureOpen();
    soundFile->seekFrame (position);

    const auto channels = static_cast<std::uint64_t> (soundFile->channels());
    // Zero-fills whatever a read falls short by, so the buffer never keeps stale samples, and
    // returns only the frames actually delivered.
    const auto read = [&] (std::uint64_t frames, std::uint64_t at) {
        const auto got = readFramesInto (destination, frames, at);
        if (got < frames)
            std::fill (destination + (at + got) * channels, destination + (at + frames) * channels, Sample {});
        return got;
    };

    const auto bufferLength = static_cast<std::uint64_t> (bufferFrames);
    const std::uint64_t loopStartFrame = settings.loopStart;
    const std::uint64_t loopEndFrame = settings.loopEnd;
    std::uint64_t next = position;

    // Position 900, 1000-frame buffer, loop 500..1000: first 100, rest 900, one whole pass of 500
    // written at frame 100, remainder 400 written at 600, and next is 900.
    if (settings.playMode >= 2 && loopEndFrame > loopStartFrame && position + bufferLength > loopEndFrame)
    {
        const auto loopLength = loopEndFrame - loopStartFrame;
        // When the position is already at or past loopEnd, first is 0 and the buffer opens with a
        // loop pass.
        const auto first = loopEndFrame > position ? loopEndFrame - position : 0;
        const auto rest = bufferLength - first;
        const auto whole = rest / loopLength;
        const auto remainder = rest % loopLength;
        const auto fade = static_cast<std::uint64_t> (crossfadeLength());
        const bool fading = crossfades();

        if (first > 0)
        {
            read (first, 0);
            // Fades the last min(first, fade) frames, so they end exactly where the first loop
            // pass begins.
            if (fading)
                applyCrossfadeTo (destination, first >= fade ? first - fade : 0, std::min (first, fade));
        }

        auto at = first;
        for (std::uint64_t pass = 0; pass < whole; ++pass)
        {
            soundFile->seekFrame (loopStartFrame);
            read (loopLength, at);
            if (fading)
                applyCrossfadeTo (destination, loopLength >= fade ? at + loopLength - fade : at, std::min (loopLength, fade));
            at += loopLength;
        }

        // The seek is needed even when no pass ran; next restarts at loopStart even when remainder
        // is 0.
        soundFile->seekFrame (loopStartFrame);
        next = loopStartFrame;
        if (remainder > 0)
            next += read (remainder, first + whole * loopLength);
    }
    else
    {
        // Without a loop, next likewise advances only by the frames the reader delivered.
        next = position + read (bufferLength, 0);
    }

    soundFile->close();
    touch();
    return next;
}

std::uint64_t ZZone::streamRead (std::uint64_t position, std::int16_t* destination)
{
    return int16Samples ? streamReadInto (position, destination) : position;
}

std::uint64_t ZZone::streamRead (std::uint64_t position, float* destination)
{
    return int16Samples ? position : streamReadInto (position, destination);
}

int ZZone::crossfadeLength() const noexcept
{
    // Values 2 and 3 choose the longer fades; any other value, 1 included, gives 4800 frames.
    switch (settings.loopCrossfade.load())
    {
        case 2: return 9600;
        case 3: return 48000;
        default: return 4800;
    }
}

template <typename Sample>
void ZZone::applyCrossfadeTo (Sample* buffer, std::uint64_t firstFrame, std::uint64_t count) const noexcept
{
    if (count == 0 || crossfadeFrames.empty())
        return;

    const auto fade = static_cast<std::uint64_t> (crossfadeLength());
    count = std::min (count, fade);
    const auto channels = static_cast<std::uint64_t> (channelCount());
    for (std::uint64_t i = 0; i < count; ++i)
    {
        // The weight rises linearly and never reaches 1: for count 4 it runs 0, 0.25, 0.5, 0.75.
        const float c = static_cast<float> (i) / static_cast<float> (count);
        for (std::uint64_t ch = 0; ch < channels; ++ch)
        {
            // Uses the last count saved frames, so the final faded frame blends with the frame
            // just before loopStart, which the next pass continues from.
            const float saved = crossfadeFrames[(fade - count + i) * channels + ch];
            auto& out = buffer[(firstFrame + i) * channels + ch];
            if constexpr (std::is_same_v<Sample, std::int16_t>)
            {
                // Saved floats are scaled to the int16 range, the old sample's share is truncated,
                // and the sum is clamped before narrowing.
                const float mixed = saved * 32768.0f * c + std::trunc (static_cast<float> (out) * (1.0f - c));
                out = static_cast<std::int16_t> (std::clamp (mixed, -32768.0f, 32767.0f));
            }
            else
            {
                out = c * saved + (1.0f - c) * out;
            }
        }
    }
}

void ZZone::applyLoopCrossfade (std::int16_t* buffer, std::uint64_t firstFrame, std::uint64_t count) const noexcept
{
    if (int16Samples)
        applyCrossfadeTo (buffer, firstFrame, count);
}

void ZZone::applyLoopCrossfade (float* buffer, std::uint64_t firstFrame, std::uint64_t count) const noexcept
{
    if (! int16Samples)
        applyCrossfadeTo (buffer, firstFrame, count);
}
