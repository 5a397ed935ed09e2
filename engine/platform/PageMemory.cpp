/*
 * Takes whole pages straight from the system (VirtualAlloc or anonymous mmap) and keeps
 * process-wide atomic counters of the bytes held and their peak. Allocating, trimming and freeing
 * each round their sizes up to whole pages before counting. The counters therefore move in page
 * multiples and balance when callers pass the sizes they allocated or trimmed to. A failed
 * allocation counts nothing.
 */
#include "engine/platform/PageMemory.h"

#include <atomic>

#if defined(_WIN32)
 #include "engine/platform/WindowsHeader.h"
#else
 #include <cerrno>
 #include <sys/mman.h>
 #include <unistd.h>
#endif

namespace platform
{
namespace
{
std::size_t roundUpToPages (std::size_t bytes) noexcept
{
    const auto page = pageSize();
    // With 4096-byte pages, 5000 bytes rounds to 8192 and 0 stays 0.
    return (bytes + page - 1) / page * page;
}

std::atomic<std::size_t> bytesInUse { 0 };
std::atomic<std::size_t> peakBytes { 0 };

void taken (std::size_t bytes) noexcept
{
    // fetch_add returns the old total, so adding bytes gives the new one.
    const auto now = bytesInUse.fetch_add (bytes) + bytes;
    auto peak = peakBytes.load();
    // On failure, compare_exchange_weak reloads peak, so a higher peak set by another thread ends
    // the loop without lowering it.
    while (now > peak && ! peakBytes.compare_exchange_weak (peak, now))
    {
    }
}

void givenBack (std::size_t bytes) noexcept
{
    bytesInUse.fetch_sub (bytes);
}
} // namespace

std::size_t pageBytesInUse() noexcept
{
    return bytesInUse.load();
}

std::size_t peakPageBytes() noexcept
{
    return peakBytes.load();
}

void resetPeakPageBytes() noexcept
{
    // The peak is reset to the current use rather than zero, because memory still held keeps
    // counting.
    peakBytes.store (bytesInUse.load());
}

#if defined(_WIN32)
std::size_t pageSize() noexcept
{
    SYSTEM_INFO info;
    GetSystemInfo (&info);
    return static_cast<std::size_t> (info.dwPageSize);
}

void* allocatePages (std::size_t bytes) noexcept
{
    if (bytes == 0)
        return nullptr;
    // Reserving and committing in one call gives pages that Windows supplies zeroed.
    void* address = VirtualAlloc (nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (address != nullptr)
        taken (roundUpToPages (bytes));
    return address;
}

void trimPages (void* address, std::size_t bytes, std::size_t keptBytes) noexcept
{
    const auto kept = roundUpToPages (keptBytes);
    if (address != nullptr && kept < roundUpToPages (bytes))
    {
        // Decommitting returns the memory but keeps the address range reserved. The MEM_RELEASE in
        // freePages, with size 0, then releases the whole reservation.
        VirtualFree (static_cast<char*> (address) + kept, roundUpToPages (bytes) - kept, MEM_DECOMMIT);
        givenBack (roundUpToPages (bytes) - kept);
    }
}

void freePages (void* address, std::size_t bytes) noexcept
{
    if (address != nullptr)
    {
        VirtualFree (address, 0, MEM_RELEASE);
        givenBack (roundUpToPages (bytes));
    }
}
#else
std::size_t pageSize() noexcept
{
    // The page size is queried once and cached in a static.
    static const auto size = static_cast<std::size_t> (::sysconf (_SC_PAGESIZE));
    return size;
}

// Small pages only: large ones made loads slower where measured, as each must be zeroed whole when first touched
// and tends to come from memory the system has not used yet.
void* allocatePages (std::size_t bytes) noexcept
{
    if (bytes == 0)
        return nullptr;
    // A private anonymous mapping comes zero-filled.
    void* address = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return nullptr;

 #if defined(MADV_POPULATE_WRITE)
    // MADV_POPULATE_WRITE faults every page in, writable, in one call, instead of one fault per
    // page during filling.
    if (::madvise (address, bytes, MADV_POPULATE_WRITE) != 0 && errno != EINVAL)
    {
        // The system cannot back the range now. (EINVAL: an older system; the pages fault in when filled.)
        ::munmap (address, bytes);
        return nullptr;
    }
 #endif
    taken (roundUpToPages (bytes));
    return address;
}

void trimPages (void* address, std::size_t bytes, std::size_t keptBytes) noexcept
{
    const auto kept = roundUpToPages (keptBytes);
    // With bytes 10000, keptBytes 5000 and 4096-byte pages, 4096 bytes are unmapped from offset
    // 8192. A keptBytes of 0 unmaps the whole range.
    if (address != nullptr && kept < roundUpToPages (bytes))
    {
        ::munmap (static_cast<char*> (address) + kept, roundUpToPages (bytes) - kept);
        givenBack (roundUpToPages (bytes) - kept);
    }
}

void freePages (void* address, std::size_t bytes) noexcept
{
    if (address != nullptr)
    {
        ::munmap (address, bytes);
        givenBack (roundUpToPages (bytes));
    }
}
#endif
} // namespace platform
