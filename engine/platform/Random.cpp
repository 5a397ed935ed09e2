#include "engine/platform/Random.h"

#include "engine/platform/Clock.h"

namespace platform
{
namespace
{
constexpr std::uint64_t golden = 0x9e3779b97f4a7c15ull;
}

void Random::seed (std::uint32_t value) noexcept
{
    state.store (value, std::memory_order_relaxed);
}

std::uint32_t Random::next() noexcept
{
    // SplitMix64: each draw claims its own counter value, so concurrent callers never share one.
    std::uint64_t z = state.fetch_add (golden, std::memory_order_relaxed) + golden;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<std::uint32_t> (z >> 33) & maximum;
}

Random& sharedRandom() noexcept
{
    static Random generator;
    return generator;
}

void seedSharedRandomFromClock() noexcept
{
    sharedRandom().seed (wallClockSeconds());
}
} // namespace platform
