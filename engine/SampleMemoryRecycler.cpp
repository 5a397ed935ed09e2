/*
 * Hands out sample arrays as 64-byte-aligned shares of page-memory chunks, and keeps chunks whose
 * arrays are gone so later arrays on the same thread can use them again. A thread-local pointer
 * chains nested recyclers, so current() finds the innermost one and leave() can return a chunk to
 * it. Small arrays are packed one after another into a filling chunk, and the recycler counts
 * itself as a user of that chunk until stopFilling. Arrays of ownChunkBytes or more each get a
 * chunk trimmed to their size. A chunk goes to spare, or back to the system, only when its user
 * count reaches zero.
 */
#include "engine/SampleMemoryRecycler.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/SampleMemoryReleaser.h"
#include "engine/platform/PageMemory.h"

namespace
{
thread_local SampleMemoryRecycler* threadRecycler = nullptr;

// Shares start on cache lines; unused tails this large go back to the system.
constexpr std::size_t shareAlignment = 64;
constexpr std::size_t trimmedTailBytes = 64 * 1024;
} // namespace

// Pushes itself onto this thread's chain and the destructor pops it, so recyclers on one thread
// must end in the reverse of the order they began.
SampleMemoryRecycler::SampleMemoryRecycler (SampleMemoryReleaser* memoryReleaser) noexcept
    : releaser (memoryReleaser), previous (threadRecycler)
{
    threadRecycler = this;
}

SampleMemoryRecycler::~SampleMemoryRecycler()
{
    // This runs while this recycler is still current, so a filling chunk that no array uses any
    // more lands in this recycler's spare and is released below, not in the outer recycler's.
    stopFilling();
    threadRecycler = previous;

    SampleMemoryReleaser::Blocks blocks;
    try
    {
        // If reserving fails, capacity stays short and the loop frees the remaining chunks
        // directly instead of growing the vector.
        blocks.reserve (spare.size());
    }
    catch (const std::bad_alloc&)
    {
    }
    for (const auto& [bytes, chunk] : spare)
    {
        if (releaser != nullptr && blocks.size() < blocks.capacity())
            blocks.emplace_back (chunk->base, chunk->bytes);
        else
            platform::freePages (chunk->base, chunk->bytes);
        delete chunk;
    }
    if (releaser != nullptr)
        releaser->release (std::move (blocks));
}

SampleMemoryRecycler* SampleMemoryRecycler::current() noexcept
{
    return threadRecycler;
}

std::size_t SampleMemoryRecycler::spareBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const auto& kept : spare)
        bytes += kept.first;
    return bytes;
}

// The bytes an array takes of a chunk; 0 when the size cannot be had.
std::size_t SampleMemoryRecycler::shareFor (std::size_t bytes) noexcept
{
    const auto share = (bytes + shareAlignment - 1) / shareAlignment * shareAlignment;
    // For example, 100 bytes give 128. A size within 63 of the maximum wraps to a smaller value
    // and gives 0, as does 0 itself, so take and reuses refuse both.
    return share < bytes ? 0 : share;
}

bool SampleMemoryRecycler::fitsFilling (std::size_t share) const noexcept
{
    return share < ownChunkBytes && filling != nullptr && filling->bytes - filled >= share;
}

// Follows take: a large array takes the smallest kept chunk that holds it, a small one the chunk being filled or
// else the smallest kept chunk that holds it.
bool SampleMemoryRecycler::reuses (std::size_t bytes) const noexcept
{
    const auto share = shareFor (bytes);
    if (share == 0)
        return false;
    if (fitsFilling (share))
        return ! filling->clean;
    return spare.lower_bound (share) != spare.end();
}

std::size_t SampleMemoryRecycler::freeSpare() noexcept
{
    std::size_t freed = 0;
    for (const auto& [bytes, chunk] : spare)
    {
        freed += chunk->bytes;
        free (chunk);
    }
    spare.clear();
    return freed;
}

bool SampleMemoryRecycler::take (std::size_t bytes, bool zeroed, void*& address, SampleChunk*& chunk) noexcept
{
    const auto share = shareFor (bytes);
    if (share == 0)
        return false;

    SampleChunk* from = nullptr;
    std::size_t offset = 0;
    if (share >= ownChunkBytes)
    {
        // A large array takes the smallest spare chunk of at least share, or a fresh chunk of
        // exactly share. It is then cut to share rounded up to whole pages when 64 KiB or more
        // would be left over.
        from = chunkFor (share, share);
        if (from == nullptr)
            return false;
        trim (*from, share);
    }
    else
    {
        if (! fitsFilling (share))
        {
            // The old chunk's tail is trimmed and the recycler stops being one of its users. The
            // chunk stays alive while its arrays still use it.
            stopFilling();
            filling = chunkFor (share, std::max (share, freshChunkBytes));
            if (filling == nullptr)
                return false;
            // Only a freshly made chunk grows the next size: 256 KiB, 512 KiB, 1, 2 and 4 MiB,
            // then 8 MiB from there on.
            if (filling->clean)
                freshChunkBytes = std::min (2 * freshChunkBytes, largestChunkBytes);
            // The recycler is a user of the filling chunk, so the chunk's count cannot reach zero
            // while shares are still being handed out.
            filling->users = 1;
        }
        from = filling;
        offset = filled;
        filled += share;
    }

    from->users.fetch_add (1);
    address = from->base + offset;
    chunk = from;
    // A clean chunk's unused part is still zero, so only a reused chunk needs the array's bytes
    // cleared; bytes are cleared, not the whole share.
    if (zeroed && ! from->clean)
        std::memset (address, 0, bytes);
    return true;
}

// The smallest kept chunk that holds bytes, or a fresh one of freshBytes.
SampleChunk* SampleMemoryRecycler::chunkFor (std::size_t bytes, std::size_t freshBytes) noexcept
{
    const auto fitting = spare.lower_bound (bytes);
    if (fitting != spare.end())
    {
        auto* chunk = fitting->second;
        spare.erase (fitting);
        return chunk;
    }

    auto* chunk = new (std::nothrow) SampleChunk;
    if (chunk == nullptr)
        return nullptr;
    chunk->base = static_cast<std::uint8_t*> (platform::allocatePages (freshBytes));
    if (chunk->base == nullptr)
    {
        delete chunk;
        return nullptr;
    }
    chunk->bytes = freshBytes;
    return chunk;
}

void SampleMemoryRecycler::trim (SampleChunk& chunk, std::size_t usedBytes) noexcept
{
    if (chunk.bytes - usedBytes < trimmedTailBytes)
        return;
    const auto page = platform::pageSize();
    // With 4096-byte pages, an 8 MiB chunk with 300000 bytes used keeps 303104 bytes. The chunk's
    // size stays smaller after that, including when it later returns to spare.
    const auto kept = (usedBytes + page - 1) / page * page;
    platform::trimPages (chunk.base, chunk.bytes, kept);
    chunk.bytes = kept;
}

void SampleMemoryRecycler::stopFilling() noexcept
{
    if (filling == nullptr)
        return;
    trim (*filling, filled);
    auto* chunk = filling;
    filling = nullptr;
    filled = 0;
    leave (chunk);
}

void SampleMemoryRecycler::leave (SampleChunk* chunk) noexcept
{
    // Only the caller that drops the count from 1 to 0 goes on. The chunk then goes to whichever
    // recycler is current on the calling thread, which need not be the one that handed it out.
    if (chunk->users.fetch_sub (1) != 1)
        return;
    auto* recycler = current();
    if (recycler == nullptr || ! recycler->keep (chunk))
        free (chunk);
}

bool SampleMemoryRecycler::keep (SampleChunk* chunk) noexcept
{
    try
    {
        // A kept chunk has had parts handed out, so a later take must zero what it gives from it.
        chunk->clean = false;
        spare.emplace (chunk->bytes, chunk);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

void SampleMemoryRecycler::free (SampleChunk* chunk) noexcept
{
    platform::freePages (chunk->base, chunk->bytes);
    delete chunk;
}
