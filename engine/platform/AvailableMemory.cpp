/*
 * Reports the system's available and total memory in bytes. On Windows it comes from one
 * GlobalMemoryStatusEx query, elsewhere from scanning /proc/meminfo for the named field. A failed
 * query, an unreadable file or a missing field gives an empty optional, not zero.
 */
#include "engine/platform/AvailableMemory.h"

#if defined(_WIN32)
 #include "engine/platform/WindowsHeader.h"
#else
 #include <cstdio>
 #include <cstring>
#endif

namespace platform
{
#if defined(_WIN32)
namespace
{
std::optional<MEMORYSTATUSEX> memoryStatus() noexcept
{
    MEMORYSTATUSEX status {};
    // The API requires dwLength to be set to the structure's size before the call.
    status.dwLength = sizeof (status);
    if (GlobalMemoryStatusEx (&status) == 0)
        return std::nullopt;
    return status;
}
} // namespace

std::optional<std::uint64_t> availableMemoryBytes() noexcept
{
    if (const auto status = memoryStatus())
        return status->ullAvailPhys;
    return std::nullopt;
}

std::optional<std::uint64_t> totalMemoryBytes() noexcept
{
    if (const auto status = memoryStatus())
        return status->ullTotalPhys;
    return std::nullopt;
}
#else
namespace
{
// One "Name: value kB" line of /proc/meminfo.
std::optional<std::uint64_t> meminfoBytes (const char* field) noexcept
{
    // The "e" mode flag opens the file close-on-exec, so a child process does not inherit it.
    std::FILE* file = std::fopen ("/proc/meminfo", "re");
    if (file == nullptr)
        return std::nullopt;

    std::optional<std::uint64_t> bytes;
    char line[256];
    const auto length = std::strlen (field);
    while (std::fgets (line, sizeof (line), file) != nullptr)
    {
        unsigned long long kilobytes = 0;
        // The colon must follow the name directly, so a longer field that merely starts with the
        // same letters is skipped. For example, "MemAvailable: 2048 kB" makes sscanf skip the
        // spaces and read 2048.
        if (std::strncmp (line, field, length) == 0 && line[length] == ':'
            && std::sscanf (line + length + 1, "%llu", &kilobytes) == 1)
        {
            // meminfo counts kB as 1024 bytes, so 2048 becomes 2097152.
            bytes = static_cast<std::uint64_t> (kilobytes) * 1024u;
            break;
        }
    }
    std::fclose (file);
    return bytes;
}
} // namespace

std::optional<std::uint64_t> availableMemoryBytes() noexcept
{
    return meminfoBytes ("MemAvailable");
}

std::optional<std::uint64_t> totalMemoryBytes() noexcept
{
    return meminfoBytes ("MemTotal");
}
#endif
} // namespace platform
