#pragma once

#include <atomic>
#include <cstdint>

namespace platform
{
// The process's random generator. Lock-free and safe to call from any thread; after a seed, the sequence drawn
// from one thread is fully determined by that seed.
class Random
{
public:
    static constexpr std::uint32_t maximum = 0x7fff;

    void seed (std::uint32_t value) noexcept;

    // The next value in 0 ... maximum.
    std::uint32_t next() noexcept;

private:
    std::atomic<std::uint64_t> state { 0 };
};

Random& sharedRandom() noexcept;

// Seeds the shared generator with the wall clock's seconds.
void seedSharedRandomFromClock() noexcept;
} // namespace platform
