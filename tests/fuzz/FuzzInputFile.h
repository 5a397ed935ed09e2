#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// The readers open files by path: each input is written to one file per fuzzing process.
inline std::string writeFuzzInput (const std::uint8_t* data, std::size_t size, const char* suffix)
{
    static const std::string path = "/tmp/tansy-fuzz-" + std::to_string (::getpid()) + suffix;
    if (std::FILE* f = std::fopen (path.c_str(), "wb"))
    {
        std::fwrite (data, 1, size, f);
        std::fclose (f);
    }
    return path;
}
