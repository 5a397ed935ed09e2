#pragma once

#include <cstdint>
#include <optional>

namespace platform
{
// What the system can still give the process without swapping or running out: on Linux MemAvailable (free memory
// plus the caches it can reclaim), on Windows the available physical memory. None where it cannot be told.
std::optional<std::uint64_t> availableMemoryBytes() noexcept;

// The machine's physical memory; none where it cannot be told.
std::optional<std::uint64_t> totalMemoryBytes() noexcept;
} // namespace platform
