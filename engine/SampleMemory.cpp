#include "engine/SampleMemory.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/SampleMemoryReleaser.h"
#include "engine/platform/PageMemory.h"

namespace
{
// Arrays of this many bytes or more use page memory.
constexpr std::size_t pageMemoryBytes = std::size_t { 1 } << 20;

thread_local SampleMemoryRecycler* threadRecycler = nullptr;
} // namespace

template <typename Sample>
bool SampleMemory<Sample>::allocate (std::uint64_t newCount, bool zeroed) noexcept
{
    reset();
    if (newCount == 0 || newCount > std::numeric_limits<std::size_t>::max() / sizeof (Sample))
        return false;

    const auto n = static_cast<std::size_t> (newCount);
    const auto bytes = n * sizeof (Sample);
    if (bytes < pageMemoryBytes)
    {
        samples = zeroed ? new (std::nothrow) Sample[n]() : new (std::nothrow) Sample[n];
    }
    else
    {
        void* memory = nullptr;
        if (auto* recycler = SampleMemoryRecycler::current())
            memory = recycler->take (bytes, pageBytes);
        if (memory != nullptr)
        {
            if (zeroed)
                std::memset (memory, 0, bytes);
        }
        else
        {
            memory = platform::allocatePages (bytes);
            pageBytes = memory != nullptr ? bytes : 0;
        }
        samples = static_cast<Sample*> (memory);
    }

    if (samples == nullptr)
        return false;
    count = n;
    return true;
}

template <typename Sample>
void SampleMemory<Sample>::reset() noexcept
{
    if (pageBytes > 0)
    {
        auto* recycler = SampleMemoryRecycler::current();
        if (recycler == nullptr || ! recycler->keep (samples, pageBytes))
            platform::freePages (samples, pageBytes);
    }
    else
    {
        delete[] samples;
    }
    samples = nullptr;
    count = 0;
    pageBytes = 0;
}

template class SampleMemory<std::int16_t>;
template class SampleMemory<float>;

SampleMemoryRecycler::SampleMemoryRecycler (SampleMemoryReleaser* memoryReleaser) noexcept
    : releaser (memoryReleaser), previous (threadRecycler)
{
    threadRecycler = this;
}

SampleMemoryRecycler::~SampleMemoryRecycler()
{
    threadRecycler = previous;
    if (spare.empty())
        return;

    if (releaser != nullptr)
    {
        try
        {
            SampleMemoryReleaser::Blocks blocks;
            for (const auto& [bytes, address] : spare)
                blocks.emplace_back (address, bytes);
            releaser->release (std::move (blocks));
            return;
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    for (const auto& [bytes, address] : spare)
        platform::freePages (address, bytes);
}

SampleMemoryRecycler* SampleMemoryRecycler::current() noexcept
{
    return threadRecycler;
}

// The smallest memory kept that is large enough; what it has beyond bytes goes back to the system.
void* SampleMemoryRecycler::take (std::size_t bytes, std::size_t& pageBytes) noexcept
{
    const auto fitting = spare.lower_bound (bytes);
    if (fitting == spare.end())
        return nullptr;

    void* address = fitting->second;
    const auto spareBytes = fitting->first;
    spare.erase (fitting);
    platform::trimPages (address, spareBytes, bytes);
    pageBytes = spareBytes > bytes ? bytes : spareBytes;
    return address;
}

bool SampleMemoryRecycler::keep (void* address, std::size_t pageBytes) noexcept
{
    try
    {
        spare.emplace (pageBytes, address);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
