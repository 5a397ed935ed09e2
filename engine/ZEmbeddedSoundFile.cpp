#include "engine/ZEmbeddedSoundFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/WaveSampleConversion.h"
#include "engine/platform/FileStream.h"

ZEmbeddedSampleHeader ZEmbeddedSampleHeader::fromBytes (const std::uint8_t* bytes) noexcept
{
    ZEmbeddedSampleHeader h;
    std::memcpy (&h.bytesPerSample, bytes, 4);
    std::memcpy (&h.sampleRate, bytes + 4, 4);
    std::memcpy (&h.channels, bytes + 8, 4);
    std::memcpy (&h.reserved, bytes + 12, 4);
    std::memcpy (&h.frames, bytes + 16, 8);
    return h;
}

std::uint64_t ZEmbeddedSampleHeader::dataBytes() const noexcept
{
    if (bytesPerSample <= 0 || channels <= 0)
        return 0;
    const auto perFrame = static_cast<std::uint64_t> (bytesPerSample) * static_cast<std::uint64_t> (channels);
    if (frames > std::numeric_limits<std::uint64_t>::max() / perFrame)
        return std::numeric_limits<std::uint64_t>::max();
    return frames * perFrame;
}

// Accepts a record of int16 or float samples, one or two channels, a positive rate and at least one frame, whose
// data lies inside the container.
bool ZEmbeddedSoundFile::open (const std::string&, FileStream* container, std::uint64_t offset)
{
    fileOpen = false;
    if (container == nullptr)
        return false;

    file = container;
    recordOffset = offset;
    currentFrame = 0;

    std::uint8_t bytes[ZEmbeddedSampleHeader::size];
    if (container->readAt (static_cast<std::int64_t> (offset), bytes, sizeof (bytes)) != sizeof (bytes))
        return false;
    header = ZEmbeddedSampleHeader::fromBytes (bytes);

    if (header.bytesPerSample != 2 && header.bytesPerSample != 4)
        return false;
    if (header.channels < 1 || header.channels > 2 || header.sampleRate < 1 || header.frames == 0)
        return false;

    const auto containerSize = static_cast<std::uint64_t> (container->size());
    if (offset > containerSize || containerSize - offset < ZEmbeddedSampleHeader::size
        || header.dataBytes() > containerSize - offset - ZEmbeddedSampleHeader::size)
        return false;

    fileOpen = true;
    return true;
}

std::uint64_t ZEmbeddedSoundFile::frameBytes() const noexcept
{
    return static_cast<std::uint64_t> (header.channels) * static_cast<std::uint64_t> (header.bytesPerSample);
}

void ZEmbeddedSoundFile::seekFrame (std::uint64_t frame)
{
    if (fileOpen)
        currentFrame = std::min (frame, header.frames);
}

std::uint64_t ZEmbeddedSoundFile::readRaw (void* destination, std::uint64_t frames)
{
    frames = std::min (frames, header.frames - currentFrame);
    const auto position = recordOffset + ZEmbeddedSampleHeader::size + currentFrame * frameBytes();
    const auto bytes = file->readAt (static_cast<std::int64_t> (position), destination, static_cast<std::size_t> (frames * frameBytes()));
    const auto got = bytes / frameBytes();
    currentFrame += got;
    return got;
}

// Reads records stored in the other sample width through a small buffer of Stored samples.
template <typename Stored, typename Sample, typename Convert>
std::uint64_t ZEmbeddedSoundFile::readConverted (Sample* destination, std::uint64_t frames, Convert&& convert)
{
    Stored chunk[2048];
    const auto channelCount = static_cast<std::uint64_t> (header.channels);
    const auto perChunk = std::size (chunk) / channelCount;
    std::uint64_t done = 0;
    while (done < frames)
    {
        const auto got = readRaw (chunk, std::min<std::uint64_t> (perChunk, frames - done));
        for (std::uint64_t i = 0; i < got * channelCount; ++i)
            destination[done * channelCount + i] = convert (chunk[i]);
        done += got;
        if (got == 0)
            break;
    }
    return done;
}

std::uint64_t ZEmbeddedSoundFile::readInt16 (std::int16_t* destination, std::uint64_t frames)
{
    if (! fileOpen)
        return 0;
    if (header.bytesPerSample == 2)
        return readRaw (destination, frames);
    return readConverted<float> (destination, frames, [] (float v) { return floatToInt16 (v); });
}

// 16-bit samples are read in one piece into the back half of the destination and widened in place, from the front:
// the floats written up to any sample end before the stored samples after it begin. A read that falls short leaves
// the frames it did not deliver silent.
std::uint64_t ZEmbeddedSoundFile::readWidened (float* destination, std::uint64_t frames)
{
    frames = std::min (frames, header.frames - currentFrame);
    const auto channelCount = static_cast<std::size_t> (header.channels);
    const auto samples = static_cast<std::size_t> (frames) * channelCount;
    auto* stored = reinterpret_cast<std::uint8_t*> (destination) + samples * sizeof (std::int16_t);

    const auto got = readRaw (stored, frames);
    const auto widened = static_cast<std::size_t> (got) * channelCount;
    std::int16_t chunk[2048];
    for (std::size_t done = 0; done < widened;)
    {
        const auto n = std::min (std::size (chunk), widened - done);
        std::memcpy (chunk, stored + done * sizeof (std::int16_t), n * sizeof (std::int16_t));
        for (std::size_t i = 0; i < n; ++i)
            destination[done + i] = static_cast<float> (chunk[i]) / 32768.0f;
        done += n;
    }
    std::fill (destination + widened, destination + samples, 0.0f);
    return got;
}

std::uint64_t ZEmbeddedSoundFile::readFloat (float* destination, std::uint64_t frames)
{
    if (! fileOpen)
        return 0;
    if (header.bytesPerSample == 2)
        return readWidened (destination, frames);

    // Float samples lie within [-1, 1]: a stored value beyond full scale is clipped to it and one that is not a
    // number reads as silence, as it would otherwise pass through every gain and filter. Read in pieces that are
    // still in the cache when they are checked.
    constexpr std::uint64_t piece = 32768;
    const auto channelCount = static_cast<std::uint64_t> (header.channels);
    std::uint64_t done = 0;
    while (done < frames)
    {
        auto* at = destination + done * channelCount;
        const auto got = readRaw (at, std::min (piece, frames - done));
        for (std::uint64_t i = 0; i < got * channelCount; ++i)
            at[i] = std::isnan (at[i]) ? 0.0f : std::clamp (at[i], -1.0f, 1.0f);
        done += got;
        if (got == 0)
            break;
    }
    return done;
}
