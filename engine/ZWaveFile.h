#pragma once

#include <memory>
#include <optional>

#include "engine/ZSoundFile.h"

// Reads a RIFF/WAVE file of integer PCM (8, 16, 24 or 32 bits, mono or stereo). The file is held open only between
// open (or ensureOpen) and close; the parsed format stays valid while it is closed. ensureOpen reads the header
// again, and a file replaced meanwhile by one of another format stays closed: the format never changes after open.
class ZWaveFile : public ZSoundFile
{
public:
    ZWaveFile();
    ~ZWaveFile() override;

    bool open (const std::string& path, FileStream* container, std::uint64_t offset) override;
    void ensureOpen() override;
    void close() override;

    std::uint64_t readInt16 (std::int16_t* destination, std::uint64_t frames) override;
    std::uint64_t readFloat (float* destination, std::uint64_t frames) override;
    void seekFrame (std::uint64_t frame) override;

    bool isOpen() const override { return fileOpen; }
    std::int32_t sampleRate() const override { return header.rate; }
    std::int32_t channels() const override { return header.numChannels; }
    std::uint64_t frameCount() const override { return header.numFrames; }
    std::uint64_t storedSize() const override { return header.riffSize; }
    std::int32_t bytesPerSample() const override { return header.sampleBytes; }
    std::string path() const override { return filePath; }
    FileIdentity fileIdentity() const override { return identity; }

    bool hasRootKey() const override { return header.hasUnityNote; }
    bool hasLoop() const override { return header.hasLoopPoints; }
    std::uint64_t loopStart() const override { return static_cast<std::uint64_t> (header.loopStartFrame); }
    std::uint64_t loopEnd() const override { return static_cast<std::uint64_t> (header.loopEndFrame); }
    std::uint8_t rootKey() const override { return header.unityNote; }

    // Bytes converted per stream read.
    static constexpr std::size_t pieceBytes = 264600;

private:
    std::uint64_t framesLeft() const noexcept;
    template <typename Sample, typename Convert>
    std::uint64_t readConverted (Sample* destination, std::uint64_t frames, Convert&& convert);

    // What the header says, as the last accepted open read it.
    struct Header
    {
        std::int64_t dataOffset = 0;
        std::int32_t rate = 44100;
        std::int32_t numChannels = 2;
        bool hasUnityNote = false;
        bool hasLoopPoints = false;
        std::int32_t sampleBytes = 0;
        std::int64_t loopStartFrame = 0;
        std::int64_t loopEndFrame = 0;
        std::uint64_t blockAlign = 0;
        std::uint64_t riffSize = 0;
        std::uint64_t numFrames = 0;
        std::uint8_t unityNote = 0;

        // Frames of the same shape: what was read before fits the buffers made for it.
        bool sameFormat (const Header& other) const noexcept
        {
            return numChannels == other.numChannels && sampleBytes == other.sampleBytes && rate == other.rate;
        }
    };

    std::optional<Header> parseHeader();

    std::unique_ptr<FileStream> file;
    Header header;
    FileIdentity identity;
    bool fileOpen = false;
    std::string filePath;
    std::uint64_t currentFrame = 0; // frame at the stream position, counted from the start of the data
};
