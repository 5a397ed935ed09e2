/*
 * Declares a reader for one sample record stored inside a larger instrument file, through the
 * ZSoundFile interface. open records the shared stream and the record's offset, and the record's
 * header then answers the format queries. readInt16 and readFloat read from currentFrame onward
 * through the private readRaw, readWidened and readConverted helpers; seekFrame moves that
 * position. Root key and loop queries report none.
 */
#pragma once

#include "engine/ZEmbeddedSampleHeader.h"
#include "engine/ZSoundFile.h"

// Reads one sample record inside an instrument file that the instrument keeps open. The reader neither opens nor
// closes that file; it reads at absolute positions, so readers sharing the file never disturb each other.
class ZEmbeddedSoundFile : public ZSoundFile
{
public:
    bool open (const std::string& path, FileStream* container, std::uint64_t offset) override;
    void ensureOpen() override {}
    void close() override {}

    std::uint64_t readInt16 (std::int16_t* destination, std::uint64_t frames) override;
    std::uint64_t readFloat (float* destination, std::uint64_t frames) override;
    void seekFrame (std::uint64_t frame) override;

    bool isOpen() const override { return fileOpen; }
    std::int32_t sampleRate() const override { return header.sampleRate; }
    std::int32_t channels() const override { return header.channels; }
    std::uint64_t frameCount() const override { return header.frames; }
    // The record's full length in the container: the fixed header followed by the sample data.
    std::uint64_t storedSize() const override { return ZEmbeddedSampleHeader::size + header.dataBytes(); }
    std::int32_t bytesPerSample() const override { return header.bytesPerSample; }
    std::string path() const override { return fileNameCache; }

    bool hasRootKey() const override { return false; }
    bool hasLoop() const override { return false; }
    std::uint64_t loopStart() const override { return 0; }
    std::uint64_t loopEnd() const override { return 0; }
    std::uint8_t rootKey() const override { return 0; }

private:
    std::uint64_t frameBytes() const noexcept;
    std::uint64_t readRaw (void* destination, std::uint64_t frames);
    std::uint64_t readWidened (float* destination, std::uint64_t frames);
    template <typename Stored, typename Sample, typename Convert>
    std::uint64_t readConverted (Sample* destination, std::uint64_t frames, Convert&& convert);

    // The instrument's stream, not owned here.
    FileStream* file = nullptr;
    // Where the record starts in the container; reads are placed relative to it.
    std::uint64_t recordOffset = 0;
    bool fileOpen = false;
    ZEmbeddedSampleHeader header;
    // The next frame a read returns; seekFrame sets it.
    std::uint64_t currentFrame = 0;
};
