#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <juce_events/juce_events.h>

#include "engine/platform/ThreadCpuClock.h"
#include "gui/LayoutReads.h"
#include "gui/ReadingThreads.h"

// The reading threads on every platform the plug-in is built for (these tests also run under wine): a read runs on
// a thread of its own that counts its own processor time, and a read that nobody claims stops and its thread ends.
namespace
{
    bool eventually (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 2000 && ! condition(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return condition();
    }
}

TEST (LayoutReadThreads, AReadRunsOnAThreadOfItsOwnAndCountsItsProcessorTime)
{
    ReadingThreads threads;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> onOwnThread { false };
    LayoutReads reads ([&] (const PlayerLayoutSource& source, const LayoutReader::StopQuery& shouldStop) {
        onOwnThread = std::this_thread::get_id() != caller;
        // A tenth of a second of this thread's own processor time before the read itself, however busy the machine.
        const platform::ThreadCpuClock clock;
        const auto start = clock.seconds();
        volatile unsigned spin = 0;
        while (clock.seconds() - start < 0.1)
            spin = spin + 1;
        return LayoutReader::read (source, shouldStop);
    }, threads);

    auto claim = reads.claim (PlayerLayoutSource { "<player width=\"10\"><knob/></player>", {}, 0 });
    ASSERT_TRUE (claim->waitFor (20000));
    EXPECT_TRUE (onOwnThread);
    const auto result = claim->result();
    ASSERT_NE (result, nullptr);
    ASSERT_NE (result->root, nullptr);
    EXPECT_EQ (result->root->getIntAttribute ("width"), 10);
    EXPECT_GT (claim->cpuSeconds(), 0.05);
    EXPECT_LT (claim->cpuSeconds(), 10.0);
    EXPECT_TRUE (eventually ([&threads] { return threads.running() == 0; }));
}

TEST (LayoutReadThreads, AReadThatNoClaimWantsStopsAndItsThreadEnds)
{
    ReadingThreads threads;
    std::atomic<bool> started { false }, stoppedByRequest { false };
    LayoutReads reads ([&] (const PlayerLayoutSource&, const LayoutReader::StopQuery& shouldStop) {
        started = true;
        while (! shouldStop())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        stoppedByRequest = true;
        return LayoutReader::stoppedRead();
    }, threads);

    auto claim = reads.claim (PlayerLayoutSource { "<player/>", {}, 0 });
    ASSERT_TRUE (eventually ([&started] { return started.load(); }));
    EXPECT_EQ (threads.running(), 1);
    claim.reset();
    EXPECT_TRUE (eventually ([&threads] { return threads.running() == 0; }));
    EXPECT_TRUE (stoppedByRequest);
}
