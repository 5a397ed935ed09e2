#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

class SampleMemoryReleaser;

// A run of page memory that a load hands out to sample arrays one after another. It lives as long as an array uses
// it; clean while no part of it has been handed out twice, so its unused part is still zero.
struct SampleChunk
{
    std::uint8_t* base = nullptr;
    std::size_t bytes = 0;
    std::atomic<int> users { 0 };
    bool clean = true;
};

// The sample memory of one load. While it exists on a thread, the sample arrays allocated on that thread are shares
// of its chunks, handed out one after another, so that a load of many sounds makes few, large, committed
// allocations. Chunks whose arrays are all freed on that thread come back to it, and later arrays take them again:
// a load that replaces an instrument refills the memory the previous one held (already committed) instead of
// faulting in fresh pages and giving the old ones back. When it ends, what it kept goes back to the system, through
// the releaser when one is given; a chunk lives on while any array uses it. Only the thread that made it uses it;
// recyclers on one thread nest.
class SampleMemoryRecycler
{
public:
    explicit SampleMemoryRecycler (SampleMemoryReleaser* releaser = nullptr) noexcept;
    ~SampleMemoryRecycler();

    SampleMemoryRecycler (const SampleMemoryRecycler&) = delete;
    SampleMemoryRecycler& operator= (const SampleMemoryRecycler&) = delete;

    // The recycler of this thread, or null.
    static SampleMemoryRecycler* current() noexcept;

    // Memory kept for reuse that no array uses now.
    std::size_t spareBytes() const noexcept;

    // Whether an array of bytes would take memory kept for reuse (or a share of a chunk that was kept) rather than
    // fresh memory from the system.
    bool reuses (std::size_t bytes) const noexcept;

    // Gives the memory kept for reuse back to the system now; returns how much that was.
    std::size_t freeSpare() noexcept;

    // A share of bytes of a chunk, zeroed when asked; false when no memory can be had.
    bool take (std::size_t bytes, bool zeroed, void*& address, SampleChunk*& chunk) noexcept;

    // An array gives up its share of chunk. The last one hands the chunk to this thread's recycler, or back to the
    // system when there is none.
    static void leave (SampleChunk* chunk) noexcept;

    // Fresh chunks start this small in a load and double up to the largest size, except those made for one large
    // array: a small instrument commits little, a large one makes few chunks.
    static constexpr std::size_t firstChunkBytes = std::size_t { 256 } << 10;
    static constexpr std::size_t largestChunkBytes = std::size_t { 8 } << 20;
    // Arrays of this many bytes or more get a chunk of their own.
    static constexpr std::size_t ownChunkBytes = std::size_t { 1 } << 20;

private:
    static std::size_t shareFor (std::size_t bytes) noexcept;
    bool fitsFilling (std::size_t share) const noexcept;
    SampleChunk* chunkFor (std::size_t bytes, std::size_t freshBytes) noexcept;
    void trim (SampleChunk& chunk, std::size_t usedBytes) noexcept;
    void stopFilling() noexcept;
    bool keep (SampleChunk* chunk) noexcept;
    static void free (SampleChunk* chunk) noexcept;

    std::multimap<std::size_t, SampleChunk*> spare; // chunks no array uses, by size
    SampleChunk* filling = nullptr;                  // the chunk being handed out; the recycler is one of its users
    std::size_t filled = 0;
    std::size_t freshChunkBytes = firstChunkBytes;
    SampleMemoryReleaser* releaser;
    SampleMemoryRecycler* previous;
};
