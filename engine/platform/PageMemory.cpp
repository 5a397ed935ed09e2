#include "engine/platform/PageMemory.h"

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
    return (bytes + page - 1) / page * page;
}
} // namespace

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
    return VirtualAlloc (nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void trimPages (void* address, std::size_t bytes, std::size_t keptBytes) noexcept
{
    const auto kept = roundUpToPages (keptBytes);
    if (address != nullptr && kept < bytes)
        VirtualFree (static_cast<char*> (address) + kept, bytes - kept, MEM_DECOMMIT);
}

void freePages (void* address, std::size_t) noexcept
{
    if (address != nullptr)
        VirtualFree (address, 0, MEM_RELEASE);
}
#else
std::size_t pageSize() noexcept
{
    static const auto size = static_cast<std::size_t> (::sysconf (_SC_PAGESIZE));
    return size;
}

// Small pages only: large ones made loads slower where measured, as each must be zeroed whole when first touched
// and tends to come from memory the system has not used yet.
void* allocatePages (std::size_t bytes) noexcept
{
    if (bytes == 0)
        return nullptr;
    void* address = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return nullptr;

 #if defined(MADV_POPULATE_WRITE)
    if (::madvise (address, bytes, MADV_POPULATE_WRITE) != 0 && errno != EINVAL)
    {
        // The system cannot back the range now. (EINVAL: an older system; the pages fault in when filled.)
        ::munmap (address, bytes);
        return nullptr;
    }
 #endif
    return address;
}

void trimPages (void* address, std::size_t bytes, std::size_t keptBytes) noexcept
{
    const auto kept = roundUpToPages (keptBytes);
    if (address != nullptr && kept < roundUpToPages (bytes))
        ::munmap (static_cast<char*> (address) + kept, roundUpToPages (bytes) - kept);
}

void freePages (void* address, std::size_t bytes) noexcept
{
    if (address != nullptr)
        ::munmap (address, bytes);
}
#endif
} // namespace platform
