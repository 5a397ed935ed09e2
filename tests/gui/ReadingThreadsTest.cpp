#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <juce_core/juce_core.h>

#include "gui/LayoutReads.h"
#include "gui/ReadingThreads.h"

// A thread held at the very end of its run, after its work counts as ended: a registry that goes meanwhile returns
// only once the thread has left, so none of the module's code runs after the module's static objects are gone.
TEST (ReadingThreads, ARegistryThatGoesWaitsForAThreadOnItsWayOut)
{
    auto threads = std::make_unique<ReadingThreads>();
    juce::WaitableEvent inTail, letGo, gone;
    threads->setEndHook ([&] {
        inTail.signal();
        letGo.wait();
    });
    ASSERT_TRUE (threads->start ([] {}));
    ASSERT_TRUE (inTail.wait (10000));
    EXPECT_EQ (threads->running(), 0) << "its work has ended";

    std::thread teardown ([&] {
        threads.reset();
        gone.signal();
    });
    EXPECT_FALSE (gone.wait (300)) << "the registry went while a thread was still on its way out";
    letGo.signal();
    EXPECT_TRUE (gone.wait (10000));
    teardown.join();
}

// A read running when the registry goes is told to stop, and the registry returns once it has, however long the read
// takes to reach its next safe point (here it is held there, as a starved thread or one stopped in a debugger is).
TEST (ReadingThreads, ARegistryThatGoesWaitsForAReadHeldBeforeItsSafePoint)
{
    auto threads = std::make_unique<ReadingThreads>();
    juce::WaitableEvent started, letGo, gone;
    std::atomic<bool> ended { false };
    auto reads = std::make_shared<LayoutReads> (
        [&] (const PlayerLayoutSource&, const LayoutReader::StopQuery&) {
            started.signal();
            letGo.wait();
            ended = true;
            return LayoutReader::stoppedRead();
        },
        *threads);
    auto claim = reads->claim (PlayerLayoutSource { "<player/>", {}, 0 });
    ASSERT_TRUE (started.wait (10000));

    std::thread teardown ([&] {
        threads.reset();
        gone.signal();
    });
    EXPECT_FALSE (gone.wait (500)) << "the registry went while a read was held";
    letGo.signal();
    EXPECT_TRUE (gone.wait (10000));
    teardown.join();
    EXPECT_TRUE (ended);
}

// A read running when the registry goes is told to stop, and the registry returns once it has.
TEST (ReadingThreads, ARegistryThatGoesStopsItsReadsAndWaitsForThem)
{
    auto threads = std::make_unique<ReadingThreads>();
    juce::WaitableEvent started;
    std::atomic<bool> ended { false };
    auto reads = std::make_shared<LayoutReads> (
        [&] (const PlayerLayoutSource&, const LayoutReader::StopQuery& shouldStop) {
            started.signal();
            while (! shouldStop())
                juce::Thread::sleep (1);
            ended = true;
            return LayoutReader::stoppedRead();
        },
        *threads);
    auto claim = reads->claim (PlayerLayoutSource { "<player/>", {}, 0 });
    ASSERT_TRUE (started.wait (10000));

    threads.reset();
    EXPECT_TRUE (ended);
    EXPECT_TRUE (claim->isDone());
    EXPECT_EQ (claim->result(), nullptr) << "a stopped read has no result";
}
