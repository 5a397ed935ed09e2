#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

// The engine's readers open files by path: each fuzz input is written to one scratch file per process.
inline std::string writeFuzzInput (const std::uint8_t* data, std::size_t size, const char* extension)
{
    static const std::string path = "/tmp/tansy-fuzz-" + std::to_string (::getpid()) + extension;
    if (auto* f = std::fopen (path.c_str(), "wb"))
    {
        if (size > 0)
            std::fwrite (data, 1, size, f);
        std::fclose (f);
    }
    return path;
}
