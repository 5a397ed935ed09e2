#pragma once

#include <mutex>

namespace platform
{
// A non-recursive mutex. Locking it twice from one thread is an error; code that already holds it calls the
// unlocked variants of the operations it guards.
class Mutex
{
public:
    Mutex() = default;
    Mutex (const Mutex&) = delete;
    Mutex& operator= (const Mutex&) = delete;

    void lock();
    bool tryLock();
    void unlock();

    // Standard-library spelling, so std::lock_guard and std::unique_lock accept it.
    bool try_lock() { return tryLock(); }

private:
    std::mutex mutex;
};

// Holds a Mutex for its own lifetime.
class ScopedLock
{
public:
    explicit ScopedLock (Mutex& m) : mutex (m) { mutex.lock(); }
    ~ScopedLock() { mutex.unlock(); }
    ScopedLock (const ScopedLock&) = delete;
    ScopedLock& operator= (const ScopedLock&) = delete;

private:
    Mutex& mutex;
};

// Tries once to take a Mutex and, when it got it, holds it for its own lifetime. Never waits.
class ScopedTryLock
{
public:
    explicit ScopedTryLock (Mutex& m) : mutex (m), locked (m.tryLock()) {}
    ~ScopedTryLock()
    {
        if (locked)
            mutex.unlock();
    }
    ScopedTryLock (const ScopedTryLock&) = delete;
    ScopedTryLock& operator= (const ScopedTryLock&) = delete;

    bool isLocked() const noexcept { return locked; }

private:
    Mutex& mutex;
    const bool locked;
};
} // namespace platform
