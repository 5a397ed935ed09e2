#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// A sample record as an instrument file stores it: a 24-byte header and interleaved int16 or float samples.
// The header fields can be set to anything, for damaged records.
struct EmbeddedRecord
{
    std::int32_t bytesPerSample = 2;
    std::int32_t sampleRate = 44100;
    std::int32_t channels = 1;
    std::uint32_t reserved = 0;
    std::optional<std::uint64_t> framesField; // the frame count written; by default the data's frame count
    std::vector<std::int16_t> int16Samples;
    std::vector<float> floatSamples;

    static EmbeddedRecord int16 (int channels, std::vector<std::int16_t> interleaved, int sampleRate = 44100);
    static EmbeddedRecord float32 (int channels, std::vector<float> interleaved, int sampleRate = 44100);

    std::uint64_t frames() const;
    std::vector<std::uint8_t> bytes() const;
};
