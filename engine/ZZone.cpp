#include "engine/ZZone.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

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

// Voices never outlive the zone they play: ZInstrument::clear stops every voice before it deletes the groups, and
// the loader deletes a zone of its own only before any voice could have started on it.
ZZone::~ZZone() = default;

bool ZZone::openSoundFile (const std::string& samplePath, FileStream* container, std::uint64_t recordOffset)
{
    const bool firstOpen = soundFile == nullptr;
    soundFile.reset();
    if (container != nullptr)
        soundFile = std::make_unique<ZEmbeddedSoundFile>();
    else
        soundFile = std::make_unique<ZWaveFile>();
    memoryRefused = false;

    bool result = soundFile->open (samplePath, container, recordOffset);
    if (result)
    {
        const auto& reader = *soundFile;
        source = { container, container != nullptr ? recordOffset : 0, container != nullptr ? std::string() : samplePath,
                   reader.fileIdentity(), reader.channels(), reader.bytesPerSample(), reader.sampleRate(),
                   reader.frameCount() };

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
        soundRate = soundFile->sampleRate();
        if (streaming)
            preloadStream();
        else
            loadIntoMemory();

        // A sound of no frames is a sample that cannot be used; so is one whose memory cannot be had.
        result = heldFrames() > 0;
        if (result)
            updateEnvelope();
    }

    mono = soundFile->channels() == 1;
    opened = result;
    return result;
}

// Counts bytes against the load's budget, when a load runs; false, and the zone lacks memory, when they do not fit.
// fromRecycler: the memory is a sample array's, which the load's recycler hands out (and may reuse).
bool ZZone::takeSampleMemory (std::uint64_t bytes, bool fromRecycler)
{
    auto* load = instrument.getSampleLoad();
    if (load == nullptr || load->budget.take (bytes, fromRecycler))
        return true;
    memoryRefused = true;
    return false;
}

// The memory counted last has been taken, or will not be.
void ZZone::settleSampleMemory()
{
    if (auto* load = instrument.getSampleLoad())
        load->budget.settle();
}

// The system cannot give the memory: the load takes no more.
void ZZone::memoryCannotBeHad()
{
    if (auto* load = instrument.getSampleLoad())
        load->budget.allocationFailed();
    memoryRefused = true;
}

template <typename Sample>
bool ZZone::allocateFrames (SampleMemory<Sample>& array, std::uint64_t count, bool zeroed)
{
    // The array of the other width goes; this one keeps its memory when its size stays.
    if constexpr (std::is_same_v<Sample, float>)
        sampleData->int16s.reset();
    else
        sampleData->floats.reset();
    sampleData->count = 0;

    const auto channels = static_cast<std::uint64_t> (soundFile->channels());
    if (count > std::numeric_limits<std::uint64_t>::max() / channels / sizeof (Sample))
    {
        array.reset();
        memoryCannotBeHad();
        return false;
    }
    const auto samples = count * channels;
    if (samples != array.size() && ! takeSampleMemory (samples * sizeof (Sample), true))
    {
        array.reset();
        return false;
    }
    const bool allocated = zeroed ? array.allocate (samples) : array.allocateForFilling (samples);
    settleSampleMemory();
    if (! allocated)
    {
        memoryCannotBeHad();
        return false;
    }
    sampleData->count = count;
    return true;
}

// The whole sound is read straight into memory; frames the reader cannot deliver stay silent.
template <typename Sample>
void ZZone::readWholeSound (SampleMemory<Sample>& array)
{
    const auto total = soundFile->frameCount();
    if (! allocateFrames (array, total, false))
        return;

    std::uint64_t got = 0;
    if constexpr (std::is_same_v<Sample, std::int16_t>)
        got = soundFile->readInt16 (array.data(), total);
    else
        got = soundFile->readFloat (array.data(), total);

    const auto channels = static_cast<std::size_t> (soundFile->channels());
    const auto filled = static_cast<std::size_t> (std::min (got, total)) * channels;
    std::fill (array.data() + filled, array.data() + array.size(), Sample {});
}

// In a load, a sound that an earlier zone read whole is shared: it is the same bytes, read the same way.
void ZZone::loadIntoMemory()
{
    if (soundFile == nullptr || ! soundFile->isOpen())
        return;

    auto* load = instrument.getSampleLoad();
    if (load != nullptr)
    {
        if (const auto known = load->sounds.find (source); known != load->sounds.end())
        {
            sampleData = known->second;
            memoryRefused = sampleData == nullptr;
            soundFile->close();
            return;
        }
    }

    sampleData = std::make_shared<SampleFrames>();
    soundFile->seekFrame (0);
    if (int16Samples)
        readWholeSound (sampleData->int16s);
    else
        readWholeSound (sampleData->floats);
    if (memoryRefused)
        sampleData.reset();
    if (load != nullptr)
        load->sounds.emplace (source, sampleData);
    soundFile->close();
}

void ZZone::preloadStream()
{
    if (soundFile == nullptr)
        return;
    soundFile->ensureOpen();
    if (! soundFile->isOpen())
        return;

    if (sampleData == nullptr)
        sampleData = std::make_shared<SampleFrames>();
    const auto count = static_cast<std::uint64_t> (bufferFrames);
    if (int16Samples ? allocateFrames (sampleData->int16s, count, true) : allocateFrames (sampleData->floats, count, true))
    {
        if (int16Samples)
            streamRead (settings.startFrame, sampleData->int16s.data());
        else
            streamRead (settings.startFrame, sampleData->floats.data());
    }
    soundFile->close();
    touch();
}

void ZZone::touch() noexcept
{
    lastAccessTime = platform::nowMilliseconds();
}

void ZZone::readPreloadFrame (std::uint64_t frame, float& left, float& right) const noexcept
{
    const auto held = heldFrames();
    if (held == 0)
    {
        left = right = 0.0f;
        return;
    }

    const auto i = std::min (frame, held - 1);
    const auto channels = static_cast<std::uint64_t> (channelCount());
    const auto l = i * channels;
    const auto r = l + channels - 1;
    if (int16Samples)
    {
        left = static_cast<float> (sampleData->int16s[l]) / 32768.0f;
        right = static_cast<float> (sampleData->int16s[r]) / 32768.0f;
    }
    else
    {
        left = sampleData->floats[l];
        right = sampleData->floats[r];
    }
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

// Only stream reads crossfade a loop: a zone in memory mode keeps no saved frames.
void ZZone::readCrossfadeFrames()
{
    if (settings.loopCrossfade < 1 || ! streaming)
    {
        crossfadeFrames = {};
        return;
    }

    const auto fade = static_cast<std::uint64_t> (crossfadeLength());
    const auto samples = static_cast<std::size_t> (fade) * static_cast<std::size_t> (channelCount());
    if (samples != crossfadeFrames.size() && ! takeSampleMemory (samples * sizeof (float), false))
    {
        crossfadeFrames = {};
        return;
    }
    crossfadeFrames.assign (samples, 0.0f);
    settleSampleMemory();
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
