#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/SampleMemory.h"
#include "engine/SampleMemoryReleaser.h"

#if defined(__linux__)
 #include <sys/mman.h>
 #include <unistd.h>
#endif

namespace
{
constexpr std::uint64_t smallCount = 1000;
constexpr std::uint64_t largeCount = 600000; // 2.4 MB of floats: page memory

bool allZero (const SampleMemory<float>& memory)
{
    return std::all_of (memory.data(), memory.data() + memory.size(), [] (float v) { return v == 0.0f; });
}
} // namespace

TEST (SampleMemory, ArraysAreZeroedWhetherFreshOrRecycled)
{
    for (const auto count : { smallCount, largeCount })
    {
        SCOPED_TRACE (count);
        const SampleMemoryRecycler recycler;
        SampleMemory<float> first;
        ASSERT_TRUE (first.allocate (count));
        ASSERT_EQ (first.size(), count);
        EXPECT_TRUE (allZero (first));
        std::fill (first.data(), first.data() + first.size(), 0.5f);
        first.reset();
        EXPECT_TRUE (first.empty());

        SampleMemory<float> second;
        ASSERT_TRUE (second.allocate (count));
        EXPECT_TRUE (allZero (second)) << "memory that held another sound";
    }
}

TEST (SampleMemory, ARecyclerHandsFreedPagesToTheNextArrays)
{
    const SampleMemoryRecycler recycler;
    SampleMemory<std::int16_t> large, small;
    ASSERT_TRUE (large.allocate (2 * largeCount));
    ASSERT_TRUE (small.allocate (smallCount));
    const auto* largeAddress = large.data();
    large.reset();
    small.reset();

    // A smaller array takes the larger freed memory, trimmed to its size, and may write all of it.
    SampleMemory<float> reused;
    ASSERT_TRUE (reused.allocateForFilling (largeCount));
    EXPECT_EQ (static_cast<const void*> (reused.data()), static_cast<const void*> (largeAddress));
    std::fill (reused.data(), reused.data() + reused.size(), 1.0f);

    // Nothing kept is large enough: fresh memory, zeroed.
    SampleMemory<float> fresh;
    ASSERT_TRUE (fresh.allocate (2 * largeCount));
    EXPECT_NE (static_cast<const void*> (fresh.data()), static_cast<const void*> (largeAddress));
    EXPECT_TRUE (allZero (fresh));

    // Freed again under a nested recycler, the memory goes back to the system when that one ends.
    {
        const SampleMemoryRecycler inner;
        reused.reset();
        EXPECT_EQ (SampleMemoryRecycler::current(), &inner);
    }
    EXPECT_EQ (SampleMemoryRecycler::current(), &recycler);
}

TEST (SampleMemory, ImpossibleSizesFailAndLeaveItEmpty)
{
    SampleMemory<float> memory;
    ASSERT_TRUE (memory.allocate (smallCount));
    for (const auto count : { std::uint64_t { 0 }, std::numeric_limits<std::uint64_t>::max() / 2,
                              std::uint64_t { 1 } << 60 })
    {
        SCOPED_TRACE (count);
        EXPECT_FALSE (memory.allocate (count));
        EXPECT_TRUE (memory.empty());
        EXPECT_EQ (memory.data(), nullptr);
    }
}

#if defined(__linux__)
// Memory left in a recycler goes to its releaser, which gives it back to the system on its own thread.
TEST (SampleMemory, LeftoverMemoryIsGivenBackByTheReleaser)
{
    const auto mapped = [] (const void* address) {
        unsigned char resident = 0;
        return ::mincore (const_cast<void*> (address), static_cast<std::size_t> (::sysconf (_SC_PAGESIZE)), &resident) == 0;
    };

    SampleMemoryReleaser releaser;
    const void* address = nullptr;
    {
        const SampleMemoryRecycler recycler (&releaser);
        SampleMemory<float> memory;
        ASSERT_TRUE (memory.allocate (largeCount));
        address = memory.data();
        memory.reset();
        EXPECT_TRUE (mapped (address)) << "kept for the next array";
    }
    releaser.wait();
    EXPECT_FALSE (mapped (address));
}
#endif
