#pragma once

#include <atomic>
#if ! defined(_WIN32)
 #include <semaphore>
#endif

namespace platform
{
// A counting semaphore with a ceiling. A release that would take the count above the maximum stops at the maximum
// and reports that it did not add everything; the count never overflows. Releasing takes no lock, so the audio
// thread may post.
class Semaphore
{
public:
    explicit Semaphore (int initialCount = 0, int maximumCount = 999);
    ~Semaphore();
    Semaphore (const Semaphore&) = delete;
    Semaphore& operator= (const Semaphore&) = delete;

    // Adds count (at least 1) and wakes waiters. Returns false when the maximum cut the addition short.
    bool release (int count = 1);

    // Waits without a time limit until the count is positive, then takes one.
    void acquire();

    // Takes one when the count is positive; never waits.
    bool tryAcquire();

    int getCount() const noexcept { return count.load(); }
    int getMaximum() const noexcept { return maximum; }

private:
    const int maximum;
    // The bounded count; the standard semaphore below never holds more than it, so it never exceeds the maximum.
    std::atomic<int> count;
#if defined(_WIN32)
    // A native semaphore: MinGW's std::counting_semaphore has no futex and its fallback can lose a wake-up.
    void* tokens = nullptr;
#else
    std::counting_semaphore<> tokens;
#endif
};
} // namespace platform
