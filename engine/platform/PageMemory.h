#pragma once

#include <cstddef>

namespace platform
{
// Zeroed, page-aligned memory taken from the system directly, for large buffers that are filled at once. The
// pages are committed before it returns, in one call where the system has one, so that filling the memory takes
// no page fault per page. Null when the system cannot provide the memory (then nothing is held).
void* allocatePages (std::size_t bytes) noexcept;

// Gives the pages beyond the first keptBytes (rounded up to whole pages) of memory from allocatePages back to the
// system. From then on the memory counts as keptBytes long: that is the size to trim or free it with.
void trimPages (void* address, std::size_t bytes, std::size_t keptBytes) noexcept;

// Returns memory from allocatePages, with the size it was asked for (or last trimmed to), to the system. Null does
// nothing.
void freePages (void* address, std::size_t bytes) noexcept;

std::size_t pageSize() noexcept;

// Bytes of memory from allocatePages that the process holds now, and the most it has held since the peak was last
// reset.
std::size_t pageBytesInUse() noexcept;
std::size_t peakPageBytes() noexcept;
void resetPeakPageBytes() noexcept;
} // namespace platform
