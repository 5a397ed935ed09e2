/*
 * Converts little-endian WAV samples of 1 to 4 bytes into int16 or float by switching once on the
 * width and running one plain loop for it; any other width writes silence. Multi-byte values are
 * read with memcpy, so the source needs no alignment.
 */
#include "engine/WaveSampleConversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// The memcpy reads and the straight copy of 2-byte samples take the bytes in native order.
static_assert (std::endian::native == std::endian::little, "sample data is read in place as little-endian");

namespace
{
// The 3-byte value in the upper 24 bits of a 32-bit integer.
std::int32_t widen24 (const std::uint8_t* p) noexcept
{
    // The 24-bit sign bit lands in bit 31: bytes FF FF FF give 0xFFFFFF00, that is -256.
    const std::uint32_t bits = (std::uint32_t { p[0] } << 8) | (std::uint32_t { p[1] } << 16) | (std::uint32_t { p[2] } << 24);
    return static_cast<std::int32_t> (bits);
}

std::int32_t read32 (const std::uint8_t* p) noexcept
{
    std::int32_t v;
    std::memcpy (&v, p, 4);
    return v;
}

std::int16_t read16 (const std::uint8_t* p) noexcept
{
    std::int16_t v;
    std::memcpy (&v, p, 2);
    return v;
}

// One loop per sample width, so that each compiles to a straight (vectorisable) pass without a branch per sample.
template <int bytes, typename Sample, typename Convert>
void convertEach (const std::uint8_t* source, Sample* destination, std::size_t samples, Convert&& convert) noexcept
{
    for (std::size_t i = 0; i < samples; ++i)
        destination[i] = convert (source + i * bytes);
}
} // namespace

void convertPcmToInt16 (const std::uint8_t* source, int bytesPerSample, std::int16_t* destination, std::size_t samples) noexcept
{
    switch (bytesPerSample)
    {
        // 0 gives -32768, 128 gives 0 and 255 gives 32512.
        case 1: convertEach<1> (source, destination, samples, [] (const std::uint8_t* p) { return static_cast<std::int16_t> ((int { p[0] } - 128) * 256); }); break;
        case 2: std::memcpy (destination, source, samples * sizeof (std::int16_t)); break;
        // Shifting back gives the signed 24-bit value; the division then truncates toward zero, so
        // -1 gives 0 where another shift would give -1.
        case 3: convertEach<3> (source, destination, samples, [] (const std::uint8_t* p) { return static_cast<std::int16_t> ((widen24 (p) >> 8) / 256); }); break;
        // The arithmetic shift keeps the top 16 bits, rounding toward negative infinity.
        case 4: convertEach<4> (source, destination, samples, [] (const std::uint8_t* p) { return static_cast<std::int16_t> (read32 (p) >> 16); }); break;
        default: std::fill_n (destination, samples, std::int16_t { 0 }); break;
    }
}

void convertPcmToFloat (const std::uint8_t* source, int bytesPerSample, float* destination, std::size_t samples) noexcept
{
    // One scale serves 24- and 32-bit data, since widen24 places both at full 32-bit range: the
    // most negative value maps to -1.0.
    constexpr float twoToMinus31 = 1.0f / 2147483648.0f;
    switch (bytesPerSample)
    {
        case 1: convertEach<1> (source, destination, samples, [] (const std::uint8_t* p) { return static_cast<float> (int { p[0] } - 128) / 128.0f; }); break;
        case 2: convertEach<2> (source, destination, samples, [] (const std::uint8_t* p) { return static_cast<float> (read16 (p)) / 32768.0f; }); break;
        case 3: convertEach<3> (source, destination, samples, [] (const std::uint8_t* p) { return static_cast<float> (widen24 (p)) * twoToMinus31; }); break;
        case 4: convertEach<4> (source, destination, samples, [] (const std::uint8_t* p) { return static_cast<float> (read32 (p)) * twoToMinus31; }); break;
        default: std::fill_n (destination, samples, 0.0f); break;
    }
}

std::int16_t floatToInt16 (float value) noexcept
{
    if (std::isnan (value))
        return 0;
    // Clamped as floats before the cast, so 1.0 (32768) gives 32767 and infinities land on the
    // limits; in-range values truncate toward zero.
    const float scaled = value * 32768.0f;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return static_cast<std::int16_t> (scaled);
}
