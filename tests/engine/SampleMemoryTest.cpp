/*
 * Tests SampleMemory arrays and the two helpers around them. Each allocation must come back
 * zeroed, whether its memory is fresh, kept or recycled. Arrays allocated while a
 * SampleMemoryRecycler is alive share its chunks without overwriting one another, and they outlive
 * it. Recyclers nest, and SampleMemoryRecycler::current() names the innermost live one. Impossible
 * sizes fail and empty the array. A SampleMemoryReleaser gives memory back on its own thread, or
 * in the caller of finishPending when that thread is held.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/SampleMemory.h"
#include "engine/SampleMemoryRecycler.h"
#include "engine/SampleMemoryReleaser.h"
#include "engine/platform/PageMemory.h"

#if defined(__linux__)
 #include <sys/mman.h>
 #include <unistd.h>
#endif

namespace
{
constexpr std::uint64_t smallCount = 1000;
constexpr std::uint64_t largeCount = 600000; // 2.4 MB of floats: a chunk of its own

// Compares with 0.0f, so a -0.0f element would also pass; a leftover 0.5f or 1.0f fails.
bool allZero (const SampleMemory<float>& memory)
{
    return std::all_of (memory.data(), memory.data() + memory.size(), [] (float v) { return v == 0.0f; });
}
} // namespace

TEST (SampleMemory, ArraysAreZeroedWhetherFreshOrRecycled)
{
    // Each size runs once with no recycler and once with one alive, covering both the plain path
    // and the chunked path.
    for (const bool inLoad : { false, true })
    {
        for (const auto count : { smallCount, largeCount })
        {
            SCOPED_TRACE (testing::Message() << (inLoad ? "in a load, " : "") << count << " samples");
            // The unique_ptr lives to the end of the iteration, so every allocation in the
            // iteration happens while this recycler is current.
            const auto recycler = inLoad ? std::make_unique<SampleMemoryRecycler>() : nullptr;
            SampleMemory<float> first;
            ASSERT_TRUE (first.allocate (count));
            ASSERT_EQ (first.size(), count);
            EXPECT_TRUE (allZero (first));
            std::fill (first.data(), first.data() + first.size(), 0.5f);
            // The 0.5f fill just before makes a second allocate of the same count show whether it
            // zeroes memory it keeps rather than taking new memory.
            ASSERT_TRUE (first.allocate (count));
            EXPECT_TRUE (allZero (first)) << "kept memory of the same size";
            std::fill (first.data(), first.data() + first.size(), 0.5f);
            first.reset();
            EXPECT_TRUE (first.empty());

            SampleMemory<float> second;
            ASSERT_TRUE (second.allocate (count));
            EXPECT_TRUE (allZero (second)) << "memory that held another sound";
        }
    }
}

// Within a load, arrays share chunks: each keeps its own samples, and the arrays outlive the load.
TEST (SampleMemory, ArraysOfOneLoadShareChunksWithoutOverlapping)
{
    std::vector<std::unique_ptr<SampleMemory<std::int16_t>>> arrays;
    // Mixing the array index into each value (wrapping to int16) gives every array its own
    // sequence, so memory that two arrays overlap on shows as a mismatch.
    const auto pattern = [] (std::size_t array, std::size_t i) { return static_cast<std::int16_t> (array * 131 + i); };
    const auto intact = [&] (std::size_t array) {
        const auto& a = *arrays[array];
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != pattern (array, i))
                return false;
        return true;
    };
    {
        const SampleMemoryRecycler recycler;
        for (std::size_t n = 0; n < 600; ++n)
        {
            arrays.push_back (std::make_unique<SampleMemory<std::int16_t>>());
            // Every 7th array takes 700000 samples, every other 11th takes 300000, and the rest
            // take 1 to 20000. For example, n=0 gives 700000, n=11 gives 300000 and n=1 gives
            // 1+7919=7920, so small arrays pack into shared chunks between large ones.
            const std::uint64_t count = n % 7 == 0 ? 700000 : n % 11 == 0 ? 300000 : 1 + (n * 7919) % 20000;
            // Every element is written right after, so no zeroing is checked here.
            ASSERT_TRUE (arrays.back()->allocateForFilling (count));
            for (std::size_t i = 0; i < count; ++i)
                (*arrays.back())[i] = pattern (n, i);
        }
        // Freed arrays' memory is handed out again only once its whole chunk is free.
        for (std::size_t n = 0; n < arrays.size(); n += 2)
            arrays[n]->reset();
        // The odd arrays stay alive, so their chunks are only partly free. The 5000-sample refills
        // must be zero and must not land on an odd neighbour's samples.
        for (std::size_t n = 0; n < arrays.size(); n += 2)
        {
            ASSERT_TRUE (arrays[n]->allocate (5000));
            EXPECT_TRUE (std::all_of (arrays[n]->data(), arrays[n]->data() + 5000, [] (std::int16_t v) { return v == 0; }));
            for (std::size_t i = 0; i < 5000; ++i)
                (*arrays[n])[i] = pattern (n, i);
        }
    }
    // Runs after the recycler is gone. Odd arrays must still hold their first pattern and even
    // arrays their 5000-sample refill.
    std::size_t damaged = 0;
    for (std::size_t n = 0; n < arrays.size(); ++n)
        damaged += intact (n) ? 0 : 1;
    EXPECT_EQ (damaged, 0u);
    arrays.clear();
}

TEST (SampleMemory, ARecyclerHandsFreedChunksToTheNextArrays)
{
    const SampleMemoryRecycler recycler;
    SampleMemory<std::int16_t> large, small;
    // 1,200,000 int16 samples make 2,400,000 bytes, exactly the size of largeCount floats. The
    // float array below can therefore take this chunk, and the address check proves it did.
    ASSERT_TRUE (large.allocate (2 * largeCount));
    ASSERT_TRUE (small.allocate (smallCount));
    const auto* largeAddress = large.data();
    large.reset();
    // Both chunks go back to the recycler, so the later requests have a large kept chunk and a
    // small one to choose from.
    small.reset();

    SampleMemory<float> reused;
    ASSERT_TRUE (reused.allocateForFilling (largeCount));
    EXPECT_EQ (static_cast<const void*> (reused.data()), static_cast<const void*> (largeAddress));
    std::fill (reused.data(), reused.data() + reused.size(), 1.0f);

    // Nothing kept is large enough: fresh memory, zeroed.
    SampleMemory<float> fresh;
    // 1,200,000 floats make 4.8 MB, larger than either kept chunk.
    ASSERT_TRUE (fresh.allocate (2 * largeCount));
    EXPECT_NE (static_cast<const void*> (fresh.data()), static_cast<const void*> (largeAddress));
    EXPECT_TRUE (allZero (fresh));

    {
        // A second recycler becomes current while it lives; once it is destroyed, current()
        // returns to the outer one.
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
    // The array first holds smallCount samples, so each failing count (zero, half the uint64
    // range, 2^60) must also drop that earlier memory, leaving it empty with a null data().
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
    // mincore fails for an address range that is not mapped, so a zero return means the page is
    // still mapped.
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
    // The check right after expects the page unmapped, so by then stop must have finished giving
    // back what the recycler handed over.
    releaser.stop();
    EXPECT_FALSE (mapped (address));
}
#endif

// Memory on its way back is back when a load looks: what waits in the queue is freed by the caller, and what the
// releasing thread holds (here held in a hook, as a starved or stopped thread would) is waited for, briefly.
TEST (SampleMemory, WhatWaitsToBeFreedIsFreedByTheLoadThatNeedsIt)
{
    SampleMemoryReleaser releaser;
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, letGo = false;
    // Runs on the releasing thread and blocks there until letGo, keeping the first block in that
    // thread's hands.
    releaser.setThreadHook ([&] {
        std::unique_lock<std::mutex> guard (lock);
        held = true;
        changed.notify_all();
        changed.wait (guard, [&] { return letGo; });
    });

    const auto page = platform::pageSize();
    const auto inUseBefore = platform::pageBytesInUse();
    // The wait that follows makes sure the thread has taken this page and sits in the hook before
    // the 4 MiB block is queued behind it.
    releaser.release ({ { platform::allocatePages (page), page } });
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [&] { return held; });
    }
    constexpr std::size_t large = std::size_t { 4 } << 20;
    releaser.release ({ { platform::allocatePages (large), large } });
    EXPECT_EQ (platform::pageBytesInUse(), inUseBefore + page + large);

    // A zero timeout cannot wait for the held thread, yet the queued block must still be freed by
    // this call.
    EXPECT_FALSE (releaser.finishPending (0)) << "the thread still holds the first block";
    EXPECT_EQ (platform::pageBytesInUse(), inUseBefore + page) << "the block that waited was freed here";

    {
        const std::lock_guard<std::mutex> guard (lock);
        letGo = true;
    }
    changed.notify_all();
    // Once the hook lets go, the thread frees its page and usage returns to where it started.
    EXPECT_TRUE (releaser.finishPending (60000));
    EXPECT_EQ (platform::pageBytesInUse(), inUseBefore);
}
