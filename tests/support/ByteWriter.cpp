#include "tests/support/ByteWriter.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

ByteWriter& ByteWriter::f32 (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, 4);
    return u32 (bits);
}

void writeFileBytes (const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // The path is UTF-8; Windows would read a narrow path in its ANSI code page.
    const std::filesystem::path file (std::u8string (path.begin(), path.end()));
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    if (! out)
        throw std::runtime_error ("cannot write " + path);
}
