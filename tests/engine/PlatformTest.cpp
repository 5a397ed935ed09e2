/*
 * Checks the engine's platform layer: counting-semaphore saturation and wake-ups, mutex try-locks
 * against a holding thread, a restartable worker thread stopped by a quit flag, a replaceable
 * millisecond clock, and seedable random generators. Each test builds its own objects except two.
 * The clock test relies on ManualClock taking over platform::nowMilliseconds for its lifetime. The
 * shared-random test reseeds the generator returned by sharedRandom before reading it, so earlier
 * draws don't affect it. Every spawned thread is joined or stopped before its test returns, so no
 * work runs on into the next test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "engine/platform/Clock.h"
#include "engine/platform/Mutex.h"
#include "engine/platform/Random.h"
#include "engine/platform/Semaphore.h"
#include "engine/platform/Thread.h"
#include "tests/support/ManualClock.h"

namespace
{
// One table row: a semaphore with this maximum receives each release in turn, then takes this many
// tryAcquire calls; expectedCount is the count afterwards and lastReleaseComplete is what the
// final release returned.
struct SemaphoreCase
{
    int maximum;
    std::vector<int> releases;
    int acquires;
    int expectedCount;
    bool lastReleaseComplete;
};
} // namespace

TEST (Semaphore, CountsReleasesAndSaturatesAtItsMaximum)
{
    // Worked rows: with maximum 999, releases of 999 then 1 leave the count at 999, and the second
    // release returns false because its unit did not fit; with maximum 3, releases of 2 and 2 stop
    // at 3, and three acquires bring it to 0.
    const SemaphoreCase cases[] = {
        { 999, { 1 }, 0, 1, true },
        { 999, { 1, 1, 1 }, 2, 1, true },
        { 999, { 998, 1 }, 0, 999, true },
        { 999, { 999, 1 }, 0, 999, false },      // one past the maximum
        { 999, { 500, 600 }, 0, 999, false },    // a large release stops at the maximum
        { 999, { 999, 1 }, 1, 998, false },      // the saturated semaphore still counts down
        { 3, { 2, 2 }, 3, 0, false },
        { 3, { 0 }, 0, 1, true },                // a release adds at least one
    };

    for (const auto& c : cases)
    {
        platform::Semaphore semaphore (0, c.maximum);
        // Each release overwrites this, so only the result of the last release in a row is
        // compared.
        bool complete = true;
        for (int n : c.releases)
            complete = semaphore.release (n);
        for (int i = 0; i < c.acquires; ++i)
            EXPECT_TRUE (semaphore.tryAcquire());
        EXPECT_EQ (semaphore.getCount(), c.expectedCount) << "maximum " << c.maximum;
        EXPECT_EQ (complete, c.lastReleaseComplete) << "maximum " << c.maximum;
    }
}

TEST (Semaphore, StartsEmptyAndTryAcquireNeverWaits)
{
    platform::Semaphore semaphore;
    EXPECT_EQ (semaphore.getCount(), 0);
    // The default maximum is 999, the same figure most table rows use.
    EXPECT_EQ (semaphore.getMaximum(), 999);
    EXPECT_FALSE (semaphore.tryAcquire());
}

TEST (Semaphore, ReleaseWakesAWaitingThread)
{
    platform::Semaphore semaphore;
    std::atomic<int> woken { 0 };
    std::thread waiter ([&] {
        semaphore.acquire();
        semaphore.acquire();
        woken = 2;
    });
    // A single release of 2 must let both acquire calls through; if the second one stayed blocked,
    // join would never return.
    semaphore.release (2);
    waiter.join();
    EXPECT_EQ (woken.load(), 2);
    EXPECT_EQ (semaphore.getCount(), 0);
}

// Two threads hand a token back and forth: a lost wake-up leaves both waiting for good.
TEST (Semaphore, ManyHandOversBetweenTwoThreadsLoseNoWakeUp)
{
    constexpr int rounds = 20000;
    platform::Semaphore ping, pong;
    // A plain int written only by the answerer; reading it after join is ordered by the join
    // itself.
    int answered = 0;
    std::thread answerer ([&] {
        for (int i = 0; i < rounds; ++i)
        {
            ping.acquire();
            ++answered;
            pong.release();
        }
    });
    // Each round passes one unit through ping and waits for the reply on pong, so at most one unit
    // is pending on either semaphore and both counts end at 0.
    for (int i = 0; i < rounds; ++i)
    {
        ping.release();
        pong.acquire();
    }
    answerer.join();
    EXPECT_EQ (answered, rounds);
    EXPECT_EQ (ping.getCount(), 0);
    EXPECT_EQ (pong.getCount(), 0);
}

TEST (Mutex, TryLockFailsWhileAnotherThreadHoldsIt)
{
    platform::Mutex mutex;
    // held tells the main thread the lock is taken; letGo keeps the holder inside its ScopedLock
    // until the checks are done.
    std::promise<void> held, letGo;
    std::thread holder ([&] {
        platform::ScopedLock lock (mutex);
        held.set_value();
        letGo.get_future().wait();
    });
    held.get_future().wait();

    // Both the raw tryLock and the scoped attempt must fail at once instead of blocking while the
    // holder waits.
    EXPECT_FALSE (mutex.tryLock());
    {
        platform::ScopedTryLock attempt (mutex);
        EXPECT_FALSE (attempt.isLocked());
    }

    letGo.set_value();
    holder.join();

    {
        // After join the holder's ScopedLock has released the mutex, so this attempt succeeds and
        // gives it back at the closing brace.
        platform::ScopedTryLock attempt (mutex);
        EXPECT_TRUE (attempt.isLocked());
    }
    EXPECT_TRUE (mutex.tryLock()); // the scoped attempt released it
    mutex.unlock();
}

TEST (Thread, RunsItsBodyUntilTheQuitFlagAndIsJoined)
{
    platform::Thread thread;
    std::atomic<int> passes { 0 };
    std::promise<void> started;
    auto startedFuture = started.get_future();

    // The do-while counts at least one pass before checking the flag, so passes is above 0 once
    // stop returns.
    ASSERT_TRUE (thread.start ([&] {
        started.set_value();
        do
            ++passes;
        while (! thread.quitRequested());
    }));
    // Waiting here means isRunning is checked on a body that has already begun.
    startedFuture.wait();
    EXPECT_TRUE (thread.isRunning());
    EXPECT_FALSE (thread.start ([] {})); // one body at a time

    thread.stop(); // returns only once the body saw the flag and returned
    EXPECT_FALSE (thread.isRunning());
    EXPECT_GT (passes.load(), 0);

    // A stopped thread starts again with the flag cleared.
    std::promise<bool> flagAtStart;
    auto flagFuture = flagAtStart.get_future();
    // The new body reports the flag it sees; it must read false even though the previous stop set
    // it.
    ASSERT_TRUE (thread.start ([&] { flagAtStart.set_value (thread.quitRequested()); }));
    EXPECT_FALSE (flagFuture.get());
    thread.stop();
}

TEST (Clock, ManualSourceReplacesTheSystemClockUntilRemoved)
{
    {
        // While clock lives the platform time is its manual value: 250, then 250 + 3.5 = 253.5,
        // then set replaces it with 10 rather than adding.
        ManualClock clock (250.0);
        EXPECT_EQ (platform::nowMilliseconds(), 250.0);
        clock.advance (3.5);
        EXPECT_EQ (platform::nowMilliseconds(), 253.5);
        clock.set (10.0);
        EXPECT_EQ (platform::nowMilliseconds(), 10.0);
    }

    // Back on the system clock: monotonic.
    const double a = platform::nowMilliseconds();
    const double b = platform::nowMilliseconds();
    EXPECT_LE (a, b);
    // Once the ManualClock is destroyed, readings come from the system clock, which is expected
    // not to land on the last manual value.
    EXPECT_NE (a, 10.0);
}

TEST (Random, SameSeedSameSequenceAndValuesStayInRange)
{
    platform::Random a, b;
    a.seed (1234);
    b.seed (1234);
    std::vector<std::uint32_t> first, second;
    for (int i = 0; i < 200; ++i)
    {
        first.push_back (a.next());
        second.push_back (b.next());
    }
    EXPECT_EQ (first, second);

    b.seed (1235);
    std::vector<std::uint32_t> other;
    for (int i = 0; i < 200; ++i)
        other.push_back (b.next());
    EXPECT_NE (first, other);

    // At least 151 of the 200 draws must differ, a loose check against a generator stuck on a
    // value or a short cycle.
    std::set<std::uint32_t> distinct (first.begin(), first.end());
    EXPECT_GT (distinct.size(), 150u);
    for (auto v : first)
        EXPECT_LE (v, platform::Random::maximum);
}

TEST (Random, SharedGeneratorIsSeedable)
{
    // Reseeding with 77 and drawing twice must repeat x and y, so the shared generator's output
    // depends only on its seed.
    platform::sharedRandom().seed (77);
    const auto x = platform::sharedRandom().next();
    const auto y = platform::sharedRandom().next();
    platform::sharedRandom().seed (77);
    EXPECT_EQ (platform::sharedRandom().next(), x);
    EXPECT_EQ (platform::sharedRandom().next(), y);
}
