#pragma once

#include <memory>

#include "engine/ZSoundFile.h"

// Reads a RIFF/WAVE file of integer PCM (8, 16, 24 or 32 bits, mono or stereo). The file is held open only between
// open (or ensureOpen) and close; the parsed format stays valid while it is closed.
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
    std::int32_t sampleRate() const override { return rate; }
    std::int32_t channels() const override { return numChannels; }
    std::uint64_t frameCount() const override { return numFrames; }
    std::uint64_t storedSize() const override { return riffSize; }
    std::int32_t bytesPerSample() const override { return sampleBytes; }
    std::string path() const override { return filePath; }

    bool hasRootKey() const override { return hasUnityNote; }
    bool hasLoop() const override { return hasLoopPoints; }
    std::uint64_t loopStart() const override { return static_cast<std::uint64_t> (loopStartFrame); }
    std::uint64_t loopEnd() const override { return static_cast<std::uint64_t> (loopEndFrame); }
    std::uint8_t rootKey() const override { return unityNote; }

    // Bytes converted per stream read.
    static constexpr std::size_t pieceBytes = 264600;

private:
    bool parseHeader();
    std::uint64_t framesLeft() const noexcept;
    template <typename Sample, typename Convert>
    std::uint64_t readConverted (Sample* destination, std::uint64_t frames, Convert&& convert);

    std::unique_ptr<FileStream> file;
    std::int64_t dataOffset = 0;
    std::int32_t rate = 44100;
    std::int32_t numChannels = 2;
    bool fileOpen = false;
    bool hasUnityNote = false;
    bool hasLoopPoints = false;
    std::int32_t sampleBytes = 0;
    std::int64_t loopStartFrame = 0;
    std::int64_t loopEndFrame = 0;
    std::uint64_t blockAlign = 0;
    std::uint64_t riffSize = 0;
    std::uint64_t numFrames = 0;
    std::uint8_t unityNote = 0;
    std::string filePath;
    std::uint64_t currentFrame = 0; // frame at the stream position, counted from the start of the data
};
