#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/SampleMemoryLedger.h"
#include "engine/SampleMemoryReleaser.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/platform/PageMemory.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZqxWriter.h"

namespace
{
constexpr std::uint64_t megabyte = SampleMemoryLedger::megabyte;
// A machine of 4 GiB leaves 512 MB to the host: what a load may take is what is available beyond that.
constexpr std::uint64_t machine = std::uint64_t { 4096 } * megabyte;
constexpr std::uint64_t roomForHost = 512 * megabyte;

// The module's ledger reads the available memory from a test's function for the scope of the object.
struct ScopedMemoryReader
{
    explicit ScopedMemoryReader (SampleMemoryLedger::MemoryReader reader)
    {
        SampleMemoryLedger::ofModule().setMemoryReader (std::move (reader));
    }
    ~ScopedMemoryReader() { SampleMemoryLedger::ofModule().setMemoryReader (nullptr); }
};

// A machine whose available memory is samplesFit beyond the host's room, less the sample memory the process holds.
SampleMemoryLedger::MemoryReader machineWithRoomFor (std::uint64_t samplesFit)
{
    return [samplesFit] {
        const auto held = static_cast<std::uint64_t> (platform::pageBytesInUse());
        return SampleMemoryLedger::MemoryReading { roomForHost + samplesFit - std::min (held, samplesFit), machine };
    };
}

// An embedded instrument with one 16-bit stereo sound per entry of sizes (bytes), one zone each.
std::string writeInstrument (const TempDir& dir, const std::string& name, const std::vector<std::uint64_t>& sizes)
{
    auto writer = ZqxWriter().embedded (true).instrumentSettings ([] (ZInstrumentSettings& s) {
        s.savedPolyphony = 4;
        s.savedDiskStreaming = 0;
        s.savedUse16BitSamples = 1;
    });
    writer.group ("G");
    for (std::size_t i = 0; i < sizes.size(); ++i)
    {
        const std::vector<std::int16_t> samples (sizes[i] / 2, static_cast<std::int16_t> (100 + i));
        writer.zone (name + std::to_string (i), wholeSample (samples.size() / 2)).embeddedSample (EmbeddedRecord::int16 (2, samples));
    }
    const auto path = dir.file (name + ".zqx");
    writer.write (path);
    return path;
}
} // namespace

// What a load may take is read once, when it begins; everything that other loads count after that (and what they
// had counted and not yet taken by then, which the reading does not show yet) comes out of it.
TEST (SampleMemoryLedger, ALoadsLimitLeavesOutWhatOtherLoadsCount)
{
    SampleMemoryLedger ledger;
    ledger.setMemoryReader ([] { return SampleMemoryLedger::MemoryReading { roomForHost + 10 * megabyte, machine }; });

    SampleMemoryLedger::Entry first (ledger, 0);
    EXPECT_EQ (first.room(), 10 * megabyte);
    ASSERT_TRUE (first.reserve (4 * megabyte, false));

    // Counted by the first, not yet taken: the second's reading cannot show it.
    SampleMemoryLedger::Entry second (ledger, 0);
    EXPECT_EQ (second.room(), 6 * megabyte);
    first.settle();

    // Counted by either after the second began: the second's reading does not show it either.
    ASSERT_TRUE (first.reserve (3 * megabyte, false));
    EXPECT_EQ (second.room(), 3 * megabyte);
    EXPECT_FALSE (second.reserve (4 * megabyte, false));
    EXPECT_TRUE (second.reserve (3 * megabyte, false));
    EXPECT_FALSE (first.reserve (1 * megabyte, false)) << "the first's own limit is spent too";
    EXPECT_TRUE (first.reserve (64 * megabyte, true)) << "memory it reuses is not new";

    // Memory a load gives back to the system raises its own limit.
    second.raiseLimit (2 * megabyte);
    EXPECT_TRUE (second.reserve (2 * megabyte, false));
}

// Two instances asked for an instrument at the same moment: both read the available memory before either counts
// (forced here by the reading itself, which waits for the other load), and the one that counts second does not fit.
TEST (SampleMemoryLedger, LoadsThatBeginTogetherShareTheAvailableMemory)
{
    TempDir dir;
    const auto path = writeInstrument (dir, "two", { 2 * megabyte });
    SampleMemoryReleaser::ofModule().finishPending (60000);

    std::mutex lock;
    std::condition_variable changed;
    int readings = 0;
    const ScopedMemoryReader reader ([&] {
        std::unique_lock<std::mutex> guard (lock);
        ++readings;
        changed.notify_all();
        changed.wait_for (guard, std::chrono::seconds (60), [&] { return readings >= 2; });
        return SampleMemoryLedger::MemoryReading { roomForHost + 3 * megabyte, machine };
    });

    ZInstrument first, second;
    bool loaded[2] = {};
    std::thread other ([&] { loaded[1] = second.loadFromFile (path); });
    loaded[0] = first.loadFromFile (path);
    other.join();
    EXPECT_EQ (readings, 2);

    EXPECT_NE (loaded[0], loaded[1]) << "exactly one fits";
    auto& refused = loaded[0] ? second : first;
    const auto shortage = refused.getSampleMemoryShortage();
    ASSERT_TRUE (shortage.has_value());
    EXPECT_EQ (shortage->neededBytes, 2 * megabyte);
    EXPECT_EQ (shortage->availableBytes, 1 * megabyte);
    EXPECT_EQ (refused.getNumGroups(), 0);
}

// A small instrument replaced a large one and handed the large one's memory over to be freed; going back to the
// large one at once finds that memory available, even while the releasing thread is held (as a starved thread or
// one stopped in a debugger would be): the load frees what waits itself.
TEST (SampleMemoryLedger, MemoryStillBeingGivenBackCountsAsAvailable)
{
    TempDir dir;
    const auto large = writeInstrument (dir, "large", { 4 * megabyte, 4 * megabyte });
    const auto small = writeInstrument (dir, "small", { 64 * 1024 });
    auto& releaser = SampleMemoryReleaser::ofModule();
    releaser.finishPending (60000);

    std::mutex lock;
    std::condition_variable changed;
    bool held = false, letGo = false;
    releaser.setThreadHook ([&] {
        std::unique_lock<std::mutex> guard (lock);
        held = true;
        changed.notify_all();
        changed.wait (guard, [&] { return letGo; });
    });
    const auto page = platform::pageSize();
    releaser.release ({ { platform::allocatePages (page), page } });
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [&] { return held; });
    }

    // The last engine to go waits for the releasing thread: it is let go first, whatever the test's outcome.
    const auto letItGo = [&] {
        {
            const std::lock_guard<std::mutex> guard (lock);
            letGo = true;
        }
        changed.notify_all();
    };
    {
        ZInstrument engine;
        {
            const ScopedMemoryReader reader (machineWithRoomFor (10 * megabyte));
            EXPECT_TRUE (engine.loadFromFile (large));
            EXPECT_TRUE (engine.loadFromFile (small)) << "one of the large sounds' chunks goes to the releaser";
            EXPECT_TRUE (engine.loadFromFile (large)) << "it is back before the load reads the available memory";
            EXPECT_FALSE (engine.getSampleMemoryShortage().has_value());
        }
        letItGo();
    }
    EXPECT_TRUE (releaser.finishPending (60000));
    releaser.setThreadHook (nullptr);
}

// Memory kept from the replaced instrument counts as reused only where a sound can take it: after six sounds of
// 1 MiB, one sound of 6 MiB takes none of it. The kept memory then goes back before the new memory is taken, so the
// load fits without holding both.
TEST (SampleMemoryLedger, KeptMemoryCountsAsReusedOnlyWhereASoundFitsIn)
{
    TempDir dir;
    const std::vector<std::uint64_t> sixSmall (6, megabyte);
    const auto small = writeInstrument (dir, "small", sixSmall);
    const auto otherSmall = writeInstrument (dir, "other", sixSmall);
    const auto large = writeInstrument (dir, "large", { 6 * megabyte });
    const auto larger = writeInstrument (dir, "larger", { 8 * megabyte });
    SampleMemoryReleaser::ofModule().finishPending (60000);

    const ScopedMemoryReader reader (machineWithRoomFor (7 * megabyte));
    ZInstrument engine;
    ASSERT_TRUE (engine.loadFromFile (small));
    const auto held = platform::pageBytesInUse();

    platform::resetPeakPageBytes();
    ASSERT_TRUE (engine.loadFromFile (otherSmall)) << "every sound takes a kept piece";
    EXPECT_LE (platform::peakPageBytes(), held);

    platform::resetPeakPageBytes();
    ASSERT_TRUE (engine.loadFromFile (large));
    EXPECT_LE (platform::peakPageBytes(), held + 64 * 1024) << "the kept pieces went back before the sound was taken";
    EXPECT_EQ (engine.getGroup (0)->getNumZones(), 1);

    // Where even that does not fit, the load fails and says what it needs.
    EXPECT_FALSE (engine.loadFromFile (larger));
    const auto shortage = engine.getSampleMemoryShortage();
    ASSERT_TRUE (shortage.has_value());
    EXPECT_EQ (shortage->neededBytes, 8 * megabyte);
    EXPECT_FALSE (shortage->allocationFailed);
}
