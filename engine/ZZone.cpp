#include "engine/ZZone.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/PanLaw.h"
#include "engine/ZEmbeddedSoundFile.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZWaveFile.h"
#include "engine/platform/Clock.h"

ZZone::ZZone (ZInstrument& owner, const std::string& samplePath, FileStream* container, std::uint64_t recordOffset)
    : instrument (owner)
{
    const ZZoneSettings zeroed;
    copySettingsBlock (settings, zeroed);
    streaming = instrument.settings.diskStreaming != 0;
    int16Samples = instrument.settings.use16BitSamples != 0;
    bufferFrames = std::max<std::int32_t> (1, instrument.settings.streamBufferFrames);
    openSoundFile (samplePath, container, recordOffset);
}

// Voices never outlive the zone they play: the group's teardown stops them before it deletes its zones, and the
// loader deletes a zone of its own only before any voice could have started on it.
ZZone::~ZZone() = default;

bool ZZone::openSoundFile (const std::string& samplePath, FileStream* container, std::uint64_t recordOffset)
{
    const bool firstOpen = soundFile == nullptr;
    soundFile.reset();
    if (container != nullptr)
        soundFile = std::make_unique<ZEmbeddedSoundFile>();
    else
        soundFile = std::make_unique<ZWaveFile>();

    bool result = soundFile->open (samplePath, container, recordOffset);
    if (result)
    {
        auto& s = settings;
        s.endFrame = soundFile->frameCount() - 1;
        if (firstOpen)
        {
            s.playMode = 0;
            s.attackMs = 0.0f;
            s.decayMs = 0.0f;
            s.sustainDb = 0.0f;
            s.releaseMs = 100.0f;
        }
        if (soundFile->hasLoop())
        {
            if (firstOpen)
                s.playMode = 2;
            s.loopStart = soundFile->loopStart();
            s.loopEnd = soundFile->loopEnd();
        }
        else
        {
            s.loopStart = std::uint64_t { 0 };
            s.loopEnd = s.endFrame.load();
        }
        if (soundFile->hasRootKey() && firstOpen)
            s.rootKey = static_cast<std::int8_t> (soundFile->rootKey());

        mono = soundFile->channels() == 1;
        if (streaming)
            preloadStream();
        else
            loadIntoMemory();

        // A sound too large for memory is a sample that cannot be used.
        result = framesHeld > 0;
        if (result)
            updateEnvelope();
    }

    mono = soundFile->channels() == 1;
    opened = result;
    return result;
}

template <typename Sample>
bool ZZone::allocateFrames (std::vector<Sample>& frames, std::uint64_t count)
{
    floatFrames = {};
    int16Frames = {};
    framesHeld = 0;
    try
    {
        frames.assign (static_cast<std::size_t> (count) * static_cast<std::size_t> (soundFile->channels()), Sample {});
    }
    catch (const std::bad_alloc&)
    {
        frames = {};
        return false;
    }
    catch (const std::length_error&)
    {
        frames = {};
        return false;
    }
    framesHeld = count;
    return true;
}

void ZZone::loadIntoMemory()
{
    if (soundFile == nullptr || ! soundFile->isOpen())
        return;

    const auto frames = soundFile->frameCount();
    soundFile->seekFrame (0);
    if (int16Samples ? allocateFrames (int16Frames, frames) : allocateFrames (floatFrames, frames))
    {
        if (int16Samples)
            soundFile->readInt16 (int16Frames.data(), frames);
        else
            soundFile->readFloat (floatFrames.data(), frames);
    }
    soundFile->close();
}

void ZZone::preloadStream()
{
    if (soundFile == nullptr)
        return;
    soundFile->ensureOpen();
    if (! soundFile->isOpen())
        return;

    const auto frames = static_cast<std::uint64_t> (bufferFrames);
    if (int16Samples ? allocateFrames (int16Frames, frames) : allocateFrames (floatFrames, frames))
    {
        if (int16Samples)
            streamRead (settings.startFrame, int16Frames.data());
        else
            streamRead (settings.startFrame, floatFrames.data());
    }
    soundFile->close();
    touch();
}

void ZZone::touch() noexcept
{
    lastAccessTime = platform::nowMilliseconds();
}

template <typename Sample>
std::uint64_t ZZone::readFramesInto (Sample* destination, std::uint64_t frames, std::uint64_t destinationFrame)
{
    if (soundFile == nullptr || frames == 0)
        return 0;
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

// Writes exactly bufferFrames frames (fewer only when the sound runs out): up to the loop's end, whole passes
// through the loop, then the part of one more pass that fits. Each pass's end is crossfaded into the saved frames
// before loopStart. A position already past the loop's end, or a loop of no length, never writes outside the buffer.
template <typename Sample>
std::uint64_t ZZone::streamReadInto (std::uint64_t position, Sample* destination)
{
    if (soundFile == nullptr)
        return position;
    soundFile->ensureOpen();
    soundFile->seekFrame (position);

    const auto bufferLength = static_cast<std::uint64_t> (bufferFrames);
    const std::uint64_t loopStartFrame = settings.loopStart;
    const std::uint64_t loopEndFrame = settings.loopEnd;
    std::uint64_t next = position;

    if (settings.playMode >= 2 && loopEndFrame > loopStartFrame && position + bufferLength > loopEndFrame)
    {
        const auto loopLength = loopEndFrame - loopStartFrame;
        const auto first = loopEndFrame > position ? loopEndFrame - position : 0;
        const auto rest = bufferLength - first;
        const auto whole = rest / loopLength;
        const auto remainder = rest % loopLength;
        const auto fade = static_cast<std::uint64_t> (crossfadeLength());
        const bool fading = crossfades();

        if (first > 0)
        {
            readFramesInto (destination, first, 0);
            if (fading)
                applyCrossfadeTo (destination, first >= fade ? first - fade : 0, std::min (first, fade));
        }

        auto at = first;
        for (std::uint64_t pass = 0; pass < whole; ++pass)
        {
            soundFile->seekFrame (loopStartFrame);
            readFramesInto (destination, loopLength, at);
            if (fading)
                applyCrossfadeTo (destination, loopLength >= fade ? at + loopLength - fade : at, std::min (loopLength, fade));
            at += loopLength;
        }

        soundFile->seekFrame (loopStartFrame);
        next = loopStartFrame;
        if (remainder > 0)
            next += readFramesInto (destination, remainder, first + whole * loopLength);
    }
    else
    {
        next = position + readFramesInto (destination, bufferLength, 0);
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

void ZZone::readPreloadFrame (std::uint64_t frame, float& left, float& right) const noexcept
{
    if (framesHeld == 0)
    {
        left = right = 0.0f;
        return;
    }

    const auto i = std::min (frame, framesHeld - 1);
    const auto channels = static_cast<std::uint64_t> (channelCount());
    const auto l = i * channels;
    const auto r = l + channels - 1;
    if (int16Samples)
    {
        left = static_cast<float> (int16Frames[l]) / 32768.0f;
        right = static_cast<float> (int16Frames[r]) / 32768.0f;
    }
    else
    {
        left = floatFrames[l];
        right = floatFrames[r];
    }
}

int ZZone::crossfadeLength() const noexcept
{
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
        const float c = static_cast<float> (i) / static_cast<float> (count);
        for (std::uint64_t ch = 0; ch < channels; ++ch)
        {
            const float saved = crossfadeFrames[(fade - count + i) * channels + ch];
            auto& out = buffer[(firstFrame + i) * channels + ch];
            if constexpr (std::is_same_v<Sample, std::int16_t>)
            {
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

// Clamps in a fixed order so that afterwards startFrame < endFrame <= F - 1 and loopStart < loopEnd <= endFrame. A
// loop that ends at or before startFrame can never be reached by a note, so such a zone plays without its loop.
void ZZone::validateFrameRange()
{
    auto& s = settings;
    const auto frames = soundFile != nullptr ? soundFile->frameCount() : 0;
    const std::uint64_t last = frames > 0 ? frames - 1 : 0;

    if (s.endFrame >= frames) s.endFrame = last;
    if (s.startFrame >= frames) s.startFrame = last;
    if (s.endFrame == 0) s.endFrame = std::uint64_t { 1 };
    if (s.startFrame >= s.endFrame) s.startFrame = s.endFrame - 1;
    if (s.loopEnd > s.endFrame) s.loopEnd = s.endFrame.load();
    if (s.loopStart < s.startFrame) s.loopStart = s.startFrame.load();
    if (s.loopEnd == 0) s.loopEnd = std::uint64_t { 1 };
    if (s.loopStart >= s.loopEnd) s.loopStart = s.loopEnd - 1;

    if (s.playMode >= 2 && s.loopEnd <= s.startFrame)
        s.playMode = 0;
}

void ZZone::readCrossfadeFrames()
{
    if (settings.loopCrossfade < 1)
    {
        crossfadeFrames = {};
        return;
    }

    const auto fade = static_cast<std::uint64_t> (crossfadeLength());
    crossfadeFrames.assign (static_cast<std::size_t> (fade) * static_cast<std::size_t> (channelCount()), 0.0f);
    if (soundFile == nullptr || settings.loopStart < fade)
        return;

    soundFile->ensureOpen();
    soundFile->seekFrame (settings.loopStart - fade);
    soundFile->readFloat (crossfadeFrames.data(), fade);
    soundFile->close();
}

void ZZone::finishLoading()
{
    validateFrameRange();
    // The saved frames first: the preload crossfades its loop passes with them.
    readCrossfadeFrames();
    if (streaming)
        preloadStream();
}

void ZZone::updateEnvelope()
{
    const auto& z = settings;
    const float sr = instrument.getSampleRate();

    float attack = z.attackMs, decay = z.decayMs, release = z.releaseMs;
    float sustainOffset = 0.0f;
    float gainDb = z.gainDb;
    float pan = z.pan;
    bool silenced = false;

    if (group != nullptr)
    {
        const auto& g = group->settings;
        attack *= g.attack;
        decay *= g.decay;
        release *= g.release;
        sustainOffset = (g.sustain - 1.0f) * 30.0f;
        gainDb += g.gainDb;
        pan += g.pan;
        silenced = g.gainDb <= -30.0f;
    }

    float sustain = z.sustainDb + sustainOffset;
    if (sustain > 0.0f)
        sustain = 0.0f;

    if (sustain < 0.0f && decay == 0.0f)
        decay = 1.0f;
    if (release <= 0.0f && z.playMode != 1)
        release = 1.0f;

    const auto rate = [sr] (float ms) { return 1.0f - std::exp (-1.0f / (ms * sr / 1000.0f)); };
    attackRate = attack > 0.0f ? rate (attack) : 1.0f;
    decayRate = decay > 0.0f ? rate (decay) : 0.0f;
    releaseRate = release > 0.0f ? rate (release) : 0.0f;
    sustainLevel = std::pow (10.0f, sustain / 20.0f);
    gain = silenced ? 0.0f : std::pow (10.0f, gainDb / 20.0f);

    if (pan < -1.0f)
        pan = -1.0f;
    else if (pan > 1.0f)
        pan = 1.0f;
    float left = leftGain, right = rightGain;
    applyPanLaw (pan, left, right);
    leftGain = left;
    rightGain = right;
}
