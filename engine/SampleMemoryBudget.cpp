#include "engine/SampleMemoryBudget.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "engine/platform/AvailableMemory.h"

namespace
{
constexpr std::uint64_t leastRoomForHost = 512 * SampleMemoryBudget::megabyte;
constexpr std::uint64_t mostRoomForHost = 2048 * SampleMemoryBudget::megabyte;

std::uint64_t saturatingAdd (std::uint64_t a, std::uint64_t b) noexcept
{
    return a > SampleMemoryBudget::unlimited - b ? SampleMemoryBudget::unlimited : a + b;
}

// The variable's megabytes, when it holds a whole number.
std::uint64_t limitFromEnvironment() noexcept
{
    const char* text = std::getenv ("TANSY_SAMPLE_MEMORY_LIMIT_MB");
    if (text == nullptr || *text < '0' || *text > '9')
        return SampleMemoryBudget::unlimited;
    char* end = nullptr;
    errno = 0;
    const auto megabytes = std::strtoull (text, &end, 10);
    if (errno != 0 || *end != '\0' || megabytes > SampleMemoryBudget::unlimited / SampleMemoryBudget::megabyte)
        return SampleMemoryBudget::unlimited;
    return static_cast<std::uint64_t> (megabytes) * SampleMemoryBudget::megabyte;
}
} // namespace

std::uint64_t SampleMemoryBudget::limitForLoad (std::uint64_t reusableBytes) noexcept
{
    std::uint64_t limit = unlimited;
    if (const auto available = platform::availableMemoryBytes())
    {
        const auto total = platform::totalMemoryBytes().value_or (0);
        const auto room = std::clamp (total / 8, leastRoomForHost, mostRoomForHost);
        const auto usable = saturatingAdd (*available, reusableBytes);
        limit = usable > room ? usable - room : 0;
    }
    return std::min (limit, limitFromEnvironment());
}

bool SampleMemoryBudget::take (std::uint64_t bytes) noexcept
{
    needed = saturatingAdd (needed, bytes);
    if (needed > limitBytes)
        overLimit = true;
    return ! refused();
}
