#pragma once

#include <cstddef>
#include <cstdint>

// Conversion of interleaved integer PCM as stored in WAV files (little-endian; 1 byte unsigned, 2, 3 and 4 bytes
// signed) into 16-bit samples or floats in [-1, 1]. `samples` counts samples, not frames.
void convertPcmToInt16 (const std::uint8_t* source, int bytesPerSample, std::int16_t* destination, std::size_t samples) noexcept;
void convertPcmToFloat (const std::uint8_t* source, int bytesPerSample, float* destination, std::size_t samples) noexcept;

// A float sample as a 16-bit one: scaled by 32768, truncated and clamped; not-a-number gives 0.
std::int16_t floatToInt16 (float value) noexcept;
