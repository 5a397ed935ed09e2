/*
 * Acquires and releases sample storage from the recycler, page memory or the heap, recording which
 * one so that release returns the memory there.
 */
#include "engine/SampleMemory.h"

#include <cstdlib>

#include "engine/SampleMemoryRecycler.h"
#include "engine/platform/PageMemory.h"

bool SampleStorage::acquire (std::size_t bytes, bool zeroed) noexcept
{
    // Any earlier array goes first, so a failed acquire leaves the storage empty.
    release();
    if (bytes == 0)
        return false;

    // During a load, memory comes only from the recycler's chunks. A refused take fails without
    // falling back to pages or the heap.
    if (auto* recycler = SampleMemoryRecycler::current())
    {
        if (! recycler->take (bytes, zeroed, address, chunk))
            return false;
    }
    else if (bytes >= pageMemoryBytes)
    {
        address = platform::allocatePages (bytes);
        // ownPages tells release to free pages instead of calling free.
        ownPages = address != nullptr;
    }
    else
    {
        // calloc zeroes the memory; malloc serves callers that fill every sample.
        address = zeroed ? std::calloc (1, bytes) : std::malloc (bytes);
    }

    if (address == nullptr)
        return false;
    size = bytes;
    return true;
}

void SampleStorage::release() noexcept
{
    if (chunk != nullptr)
        SampleMemoryRecycler::leave (chunk);
    else if (ownPages)
        platform::freePages (address, size);
    else
        std::free (address);

    address = nullptr;
    size = 0;
    chunk = nullptr;
    ownPages = false;
}
