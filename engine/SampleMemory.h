#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

class SampleMemoryReleaser;

// The sample data of one zone: an array of 16-bit or float samples that the zone owns. Large arrays come straight
// from the system's pages, committed up front (platform/PageMemory), so that reading a sound into them costs no
// page faults; small ones come from the heap.
template <typename Sample>
class SampleMemory
{
public:
    SampleMemory() = default;
    ~SampleMemory() { reset(); }

    SampleMemory (const SampleMemory&) = delete;
    SampleMemory& operator= (const SampleMemory&) = delete;

    // Replaces the array by count zeroed samples; false, and empty, when that much memory cannot be had.
    bool allocate (std::uint64_t sampleCount) noexcept { return allocate (sampleCount, true); }
    // The same, but the samples may hold anything: for a caller that writes every one of them.
    bool allocateForFilling (std::uint64_t sampleCount) noexcept { return allocate (sampleCount, false); }
    void reset() noexcept;

    Sample* data() noexcept { return samples; }
    const Sample* data() const noexcept { return samples; }
    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    Sample& operator[] (std::size_t i) noexcept { return samples[i]; }
    const Sample& operator[] (std::size_t i) const noexcept { return samples[i]; }

private:
    bool allocate (std::uint64_t sampleCount, bool zeroed) noexcept;

    Sample* samples = nullptr;
    std::size_t count = 0;
    std::size_t pageBytes = 0; // the size of the page memory held; 0 for an array from the heap
};

extern template class SampleMemory<std::int16_t>;
extern template class SampleMemory<float>;

// While a recycler exists on a thread, the page memory that sample arrays free on that thread is kept in it instead
// of going back to the system, and the arrays allocated on that thread take it again. A load that replaces an
// instrument so refills the memory the previous one held, already committed, instead of faulting in fresh pages and
// returning the old ones. What is left when the recycler ends goes back to the system, through the releaser when one
// is given. Only the thread that made it uses it; recyclers on one thread nest.
class SampleMemoryRecycler
{
public:
    explicit SampleMemoryRecycler (SampleMemoryReleaser* releaser = nullptr) noexcept;
    ~SampleMemoryRecycler();

    SampleMemoryRecycler (const SampleMemoryRecycler&) = delete;
    SampleMemoryRecycler& operator= (const SampleMemoryRecycler&) = delete;

    // The recycler of this thread, or null.
    static SampleMemoryRecycler* current() noexcept;

    // Page memory of at least bytes, trimmed to bytes, or null when none is kept.
    void* take (std::size_t bytes, std::size_t& pageBytes) noexcept;
    // Keeps page memory of pageBytes; false when it could not be kept (the caller frees it).
    bool keep (void* address, std::size_t pageBytes) noexcept;

private:
    std::multimap<std::size_t, void*> spare; // by size
    SampleMemoryReleaser* releaser;
    SampleMemoryRecycler* previous;
};
