#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/SampleFrames.h"
#include "engine/SampleLoad.h"
#include "engine/SharedField.h"
#include "engine/ZSoundFile.h"
#include "engine/ZZoneSettings.h"

class FileStream;
class ZGroup;
class ZInstrument;

// One sample of a group: its settings block, the values derived from it and from its group, its reader and its
// sample data. In memory mode the zone holds the whole sound, shared with the other zones of its load that read the
// same record or file; in streaming mode only the first bufferFrames frames from startFrame, its own, and streaming
// voices fetch the rest through streamRead. The mode, the sample width and the stream length are taken from the
// instrument's active settings at construction and never change. During a load, every byte of sample memory a zone
// takes is counted against the load's budget first (ZInstrument::getSampleLoad).
//
// Threads: construction, finishLoading and destruction run on the loading thread with processing suspended;
// streamRead runs there and on the streaming worker; readPreloadFrame and the derived values are read on the audio
// thread. The derived values are SharedFields, so updateEnvelope may run on any thread while voices read them.
class ZZone
{
public:
    // Opens the sample at once: an embedded record at recordOffset of container when container is given, else the
    // WAV file at samplePath.
    ZZone (ZInstrument& owner, const std::string& samplePath, FileStream* container, std::uint64_t recordOffset);
    ~ZZone();

    ZZone (const ZZone&) = delete;
    ZZone& operator= (const ZZone&) = delete;

    ZZoneSettings settings;

    // Derived by updateEnvelope.
    SharedField<float> attackRate { 0.0f };
    SharedField<float> decayRate { 0.0f };
    SharedField<float> releaseRate { 0.0f };
    SharedField<float> sustainLevel { 0.0f };
    SharedField<float> leftGain { 0.0f };
    SharedField<float> rightGain { 0.0f };
    SharedField<float> gain { 0.0f };

    // Opens (or reopens) the sample and loads or preloads it; the values a sample brings with it are set on the
    // first open. False when the sample cannot be read, or its memory cannot be had (lacksMemory).
    bool openSoundFile (const std::string& samplePath, FileStream* container, std::uint64_t recordOffset);
    void loadIntoMemory();
    void preloadStream();

    // Reads frames from the reader's position into destination, starting at frame destinationFrame. The
    // destination must have the zone's sample width; the other width reads nothing.
    std::uint64_t readFrames (std::int16_t* destination, std::uint64_t frames, std::uint64_t destinationFrame);
    std::uint64_t readFrames (float* destination, std::uint64_t frames, std::uint64_t destinationFrame);

    // Fills one buffer of bufferFrames frames from frame position on, through the loop with its crossfade when the
    // zone loops, silent where the sound gives no frames, and returns the position at which the next buffer begins.
    // Without a sound file it writes nothing.
    std::uint64_t streamRead (std::uint64_t position, std::int16_t* destination);
    std::uint64_t streamRead (std::uint64_t position, float* destination);

    // One frame of the zone's own sample data (the preload in streaming mode) as two floats; a mono sound gives its
    // sample to both. The index is limited to the data held.
    void readPreloadFrame (std::uint64_t frame, float& left, float& right) const noexcept;

    int crossfadeLength() const noexcept;
    void applyLoopCrossfade (std::int16_t* buffer, std::uint64_t firstFrame, std::uint64_t count) const noexcept;
    void applyLoopCrossfade (float* buffer, std::uint64_t firstFrame, std::uint64_t count) const noexcept;

    // Brings the frame range and loop read from the file into a playable shape and prepares the sample data.
    void finishLoading();

    // Recomputes the derived values from the zone's settings, its group's settings and the engine's sample rate.
    void updateEnvelope();

    double getLastAccessTime() const noexcept { return lastAccessTime.load(); }
    ZSoundFile* getSoundFile() const noexcept { return soundFile.get(); }
    bool isOpened() const noexcept { return opened; }
    // The sample is there, but the memory for it was refused by the load's budget or by the system.
    bool lacksMemory() const noexcept { return memoryRefused; }

    ZInstrument& getInstrument() const noexcept { return instrument; }
    ZGroup* getGroup() const noexcept { return group; }
    void setGroup (ZGroup* owner) noexcept { group = owner; }

    bool isMono() const noexcept { return mono; }
    // The sound's sample rate as opened. Voices read it here: a stream refill reparses the reader's header.
    std::int32_t getSoundSampleRate() const noexcept { return soundRate; }
    bool isStreaming() const noexcept { return streaming; }
    bool usesInt16Samples() const noexcept { return int16Samples; }
    std::int32_t getBufferFrames() const noexcept { return bufferFrames; }
    int channelCount() const noexcept { return mono ? 1 : 2; }

    // The sample data: frames of channelCount() samples, of the zone's width (the other pointer is null).
    const std::int16_t* getInt16Frames() const noexcept
    {
        return sampleData == nullptr || sampleData->int16s.empty() ? nullptr : sampleData->int16s.data();
    }
    const float* getFloatFrames() const noexcept
    {
        return sampleData == nullptr || sampleData->floats.empty() ? nullptr : sampleData->floats.data();
    }
    // Frames held: the whole sound in memory mode, the preload in streaming mode; 0 before the data is read.
    std::uint64_t heldFrames() const noexcept { return sampleData == nullptr ? 0 : sampleData->count; }

private:
    template <typename Sample>
    std::uint64_t readFramesInto (Sample* destination, std::uint64_t frames, std::uint64_t destinationFrame);
    template <typename Sample>
    std::uint64_t streamReadInto (std::uint64_t position, Sample* destination);
    template <typename Sample>
    void applyCrossfadeTo (Sample* buffer, std::uint64_t firstFrame, std::uint64_t count) const noexcept;
    template <typename Sample>
    bool allocateFrames (SampleMemory<Sample>& array, std::uint64_t count, bool zeroed);
    template <typename Sample>
    void readWholeSound (SampleMemory<Sample>& array);
    bool takeSampleMemory (std::uint64_t bytes, bool fromRecycler);
    void settleSampleMemory();
    void memoryCannotBeHad();
    bool crossfades() const noexcept;
    void readCrossfadeFrames();
    void validateFrameRange();
    void touch() noexcept;

    ZInstrument& instrument;
    ZGroup* group = nullptr;
    bool opened = false;
    SharedField<double> lastAccessTime { 0.0 };
    std::unique_ptr<ZSoundFile> soundFile;
    bool mono = false;
    std::int32_t soundRate = 0;
    bool streaming = false;
    bool int16Samples = true;
    std::int32_t bufferFrames = 1;
    bool memoryRefused = false;
    SampleLoad::SoundKey source; // what the reader was opened on, and the shape it found there
    std::shared_ptr<SampleFrames> sampleData;
    // The crossfadeLength() frames just before loopStart, interleaved like the sample data; allocated only for a
    // zone whose loop crossfades, silent until finishLoading reads them.
    std::vector<float> crossfadeFrames;
};
