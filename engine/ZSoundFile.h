#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "engine/platform/FileStream.h"

// The reader of one sample: interleaved frames of channels() samples, as 16-bit integers or as floats in [-1, 1],
// positioned by frame. ZWaveFile reads a WAV file by path, ZEmbeddedSoundFile a sample record inside an open
// instrument file. Reads do not position the reader: call seekFrame first. They return the frames actually read.
class ZSoundFile
{
public:
    virtual ~ZSoundFile() = default;

    // path names a WAV file; container and offset locate an embedded record. Each reader uses what it needs.
    virtual bool open (const std::string& path, FileStream* container, std::uint64_t offset) = 0;
    virtual void ensureOpen() = 0;
    virtual void close() = 0;

    // Writes the sound as an embedded sample record of 2-byte (int16) or 4-byte (float) samples.
    void writeRaw (std::ostream& output, int bytesPerSampleToWrite);

    virtual std::uint64_t readInt16 (std::int16_t* destination, std::uint64_t frames) = 0;
    virtual std::uint64_t readFloat (float* destination, std::uint64_t frames) = 0;
    virtual void seekFrame (std::uint64_t frame) = 0;

    virtual bool isOpen() const = 0;
    virtual std::int32_t sampleRate() const = 0;
    virtual std::int32_t channels() const = 0;
    virtual std::uint64_t frameCount() const = 0;
    virtual std::uint64_t storedSize() const = 0;
    virtual std::int32_t bytesPerSample() const = 0;
    virtual std::string path() const = 0;
    // The identity of the file the sound was read from, as it was opened; empty for a sound inside another file.
    virtual FileIdentity fileIdentity() const { return {}; }

    // The part of path() after its last separator; the previous answer (empty at first) when it has none.
    std::string fileName();

    virtual bool hasRootKey() const = 0;
    virtual bool hasLoop() const = 0;
    virtual std::uint64_t loopStart() const = 0;
    virtual std::uint64_t loopEnd() const = 0;
    virtual std::uint8_t rootKey() const = 0;

protected:
    std::string fileNameCache;
};

// The number of WAV files open now, in the whole process.
int openSoundFileCount() noexcept;
