#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Little-endian byte assembly for the fixture writers.
class ByteWriter
{
public:
    ByteWriter& u8 (std::uint8_t v) { bytes.push_back (v); return *this; }
    ByteWriter& u16 (std::uint16_t v) { return le (v, 2); }
    ByteWriter& u32 (std::uint32_t v) { return le (v, 4); }
    ByteWriter& i32 (std::int32_t v) { return le (static_cast<std::uint32_t> (v), 4); }
    ByteWriter& u64 (std::uint64_t v) { return le (v, 8); }
    ByteWriter& f32 (float v);
    ByteWriter& text (const std::string& s) { bytes.insert (bytes.end(), s.begin(), s.end()); return *this; }
    ByteWriter& raw (const std::vector<std::uint8_t>& b) { bytes.insert (bytes.end(), b.begin(), b.end()); return *this; }
    // A sample of 1 to 4 bytes: the low bytes of v (8-bit samples are the unsigned stored byte).
    ByteWriter& sample (std::int64_t v, int width) { return le (static_cast<std::uint64_t> (v), width); }

    std::size_t size() const { return bytes.size(); }
    std::vector<std::uint8_t> bytes;

private:
    ByteWriter& le (std::uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back (static_cast<std::uint8_t> (v >> (8 * i)));
        return *this;
    }
};

// Writes bytes to a file; throws std::runtime_error when it cannot.
void writeFileBytes (const std::string& path, const std::vector<std::uint8_t>& bytes);
