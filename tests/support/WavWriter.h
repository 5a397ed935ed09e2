#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Builds RIFF/WAVE files for tests, written from the file format alone. Defaults: 16-bit mono PCM at 44,100 Hz,
// chunks "fmt " then "data", odd-sized chunks padded. Every option that breaks the format is named for what it
// breaks, so a test shows which malformation it feeds the reader.
//
//     WavWriter().format (2, 24).samples (rampSamples (100, 2)).loop (10, 90).write (path);
class WavWriter
{
public:
    enum class Place { beforeFormat, beforeData, afterData };

    WavWriter& format (int channels, int bitsPerSample, int sampleRate = 44100);
    // Interleaved samples as stored: signed values for 16, 24 and 32 bits, the unsigned byte (128 = 0) for 8 bits.
    WavWriter& samples (std::vector<std::int64_t> interleaved);

    WavWriter& rootKey (int note);                     // a "smpl" chunk without loops
    WavWriter& loop (std::int64_t start, std::int64_t end); // a "smpl" chunk with this loop (call again for more)
    WavWriter& chunk (const std::string& id, std::vector<std::uint8_t> body, Place place = Place::afterData);
    WavWriter& padOddChunks (bool pad);

    // Damage.
    WavWriter& formatTag (std::uint16_t tag);
    WavWriter& blockAlign (std::uint16_t bytes);
    WavWriter& formatChunkSize (std::uint32_t bytes);  // 16 (default), 18 or 40; extra bytes are zero
    WavWriter& riffSize (std::uint32_t bytes);
    WavWriter& dataSize (std::uint32_t bytes);
    WavWriter& loopCount (std::int32_t count);         // the count field, whatever loops were added
    WavWriter& dataBeforeFormat();
    WavWriter& withoutFormat();
    WavWriter& withoutData();
    WavWriter& truncateTo (std::size_t bytes);

    std::vector<std::uint8_t> bytes() const;
    void write (const std::string& path) const;

    int channelCount() const { return channels; }
    int bits() const { return bitsPerSample; }

private:
    struct ExtraChunk { std::string id; std::vector<std::uint8_t> body; Place place; };

    int channels = 1, bitsPerSample = 16, rate = 44100;
    std::vector<std::int64_t> data;
    std::optional<int> unityNote;
    std::vector<std::pair<std::int64_t, std::int64_t>> loops;
    std::vector<ExtraChunk> extras;
    bool pad = true;
    std::uint16_t tag = 1;
    std::optional<std::uint16_t> alignOverride;
    std::uint32_t fmtSize = 16;
    std::optional<std::uint32_t> riffSizeOverride, dataSizeOverride;
    std::optional<std::int32_t> loopCountOverride;
    bool dataFirst = false, noFormat = false, noData = false;
    std::optional<std::size_t> truncation;
};

// Sample helpers. rampSamples: every channel of frame i holds i (wrapping as 16-bit), the frame index shows which
// source frame an output came from. constantSamples: every sample holds value.
std::vector<std::int64_t> rampSamples (std::size_t frames, int channels);
std::vector<std::int64_t> constantSamples (std::size_t frames, int channels, std::int64_t value);
// The 16-bit sample that stands for a float value exactly (0.125 -> 4096); fails the test for values that are not.
std::int16_t exactInt16 (double value);
