#pragma once

#include <condition_variable>
#include <mutex>

namespace platform
{
// A counting semaphore with a ceiling. A release that would take the count above the maximum stops at the maximum
// and reports that it did not add everything; the count never overflows.
class Semaphore
{
public:
    explicit Semaphore (int initialCount = 0, int maximumCount = 999);
    Semaphore (const Semaphore&) = delete;
    Semaphore& operator= (const Semaphore&) = delete;

    // Adds count (at least 1) and wakes waiters. Returns false when the maximum cut the addition short.
    bool release (int count = 1);

    // Waits without a time limit until the count is positive, then takes one.
    void acquire();

    // Takes one when the count is positive; never waits.
    bool tryAcquire();

    int getCount() const;
    int getMaximum() const noexcept { return maximum; }

private:
    const int maximum;
    int count;
    mutable std::mutex mutex;
    std::condition_variable available;
};
} // namespace platform
