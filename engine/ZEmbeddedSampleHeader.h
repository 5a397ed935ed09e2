#pragma once

#include <cstdint>

// The 24-byte header of a sample record stored in an instrument file (little-endian), followed by
// channels x frames samples of bytesPerSample bytes, frame after frame.
struct ZEmbeddedSampleHeader
{
    static constexpr std::uint64_t size = 24;

    std::int32_t bytesPerSample = 0; // 2: int16, 4: float
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::uint32_t reserved = 0;
    std::uint64_t frames = 0;

    // Decodes the 24 header bytes.
    static ZEmbeddedSampleHeader fromBytes (const std::uint8_t* bytes) noexcept;

    // Bytes of sample data that follow the header (saturates instead of wrapping).
    std::uint64_t dataBytes() const noexcept;
};
