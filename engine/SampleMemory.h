#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

struct SampleChunk;

// Untyped memory of one sample array. During a load it is a share of one of the load's chunks (see
// SampleMemoryRecycler); otherwise large arrays take page memory of their own, committed up front
// (platform/PageMemory) so that reading a sound into it costs no page faults, and small ones come from the heap.
class SampleStorage
{
public:
    // Arrays of this many bytes or more take page memory of their own outside a load.
    static constexpr std::size_t pageMemoryBytes = std::size_t { 1 } << 20;

protected:
    SampleStorage() = default;
    ~SampleStorage() { release(); }

    bool acquire (std::size_t bytes, bool zeroed) noexcept;
    void release() noexcept;

    void* address = nullptr;

private:
    std::size_t size = 0;
    SampleChunk* chunk = nullptr; // the load's chunk this is a share of
    bool ownPages = false;        // page memory of its own (else from the heap, when not in a chunk)
};

// The sample data of one zone: an array of 16-bit or float samples that the zone owns.
template <typename Sample>
class SampleMemory : private SampleStorage
{
public:
    SampleMemory() = default;
    SampleMemory (const SampleMemory&) = delete;
    SampleMemory& operator= (const SampleMemory&) = delete;

    // Makes the array count zeroed samples (keeping its memory when it has that size already); false, and empty,
    // when that much memory cannot be had.
    bool allocate (std::uint64_t sampleCount) noexcept { return allocate (sampleCount, true); }
    // The same, but the samples may hold anything: for a caller that writes every one of them.
    bool allocateForFilling (std::uint64_t sampleCount) noexcept { return allocate (sampleCount, false); }

    void reset() noexcept
    {
        release();
        count = 0;
    }

    Sample* data() noexcept { return static_cast<Sample*> (address); }
    const Sample* data() const noexcept { return static_cast<const Sample*> (address); }
    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    Sample& operator[] (std::size_t i) noexcept { return data()[i]; }
    const Sample& operator[] (std::size_t i) const noexcept { return data()[i]; }

private:
    bool allocate (std::uint64_t sampleCount, bool zeroed) noexcept
    {
        if (sampleCount != 0 && sampleCount == count)
        {
            if (zeroed)
                std::memset (address, 0, count * sizeof (Sample));
            return true;
        }

        reset();
        if (sampleCount == 0 || sampleCount > std::numeric_limits<std::size_t>::max() / sizeof (Sample)
            || ! acquire (static_cast<std::size_t> (sampleCount) * sizeof (Sample), zeroed))
            return false;
        count = static_cast<std::size_t> (sampleCount);
        return true;
    }

    std::size_t count = 0;
};
