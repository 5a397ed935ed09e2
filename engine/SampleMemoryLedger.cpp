#include "engine/SampleMemoryLedger.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "engine/platform/AvailableMemory.h"
#include "engine/platform/PageMemory.h"

namespace
{
constexpr std::uint64_t leastRoomForHost = 512 * SampleMemoryLedger::megabyte;
constexpr std::uint64_t mostRoomForHost = 2048 * SampleMemoryLedger::megabyte;

std::uint64_t saturatingAdd (std::uint64_t a, std::uint64_t b) noexcept
{
    return a > SampleMemoryLedger::unlimited - b ? SampleMemoryLedger::unlimited : a + b;
}

std::uint64_t saturatingSubtract (std::uint64_t a, std::uint64_t b) noexcept
{
    return a > b ? a - b : 0;
}

// The variable's megabytes, when it holds a whole number.
std::uint64_t limitFromEnvironment() noexcept
{
    const char* text = std::getenv ("TANSY_SAMPLE_MEMORY_LIMIT_MB");
    if (text == nullptr || *text < '0' || *text > '9')
        return SampleMemoryLedger::unlimited;
    char* end = nullptr;
    errno = 0;
    const auto megabytes = std::strtoull (text, &end, 10);
    if (errno != 0 || *end != '\0' || megabytes > SampleMemoryLedger::unlimited / SampleMemoryLedger::megabyte)
        return SampleMemoryLedger::unlimited;
    return static_cast<std::uint64_t> (megabytes) * SampleMemoryLedger::megabyte;
}
} // namespace

SampleMemoryLedger& SampleMemoryLedger::ofModule()
{
    static SampleMemoryLedger ledger;
    return ledger;
}

void SampleMemoryLedger::setMemoryReader (MemoryReader memoryReader)
{
    const std::lock_guard<std::mutex> guard (lock);
    reader = std::move (memoryReader);
}

SampleMemoryLedger::MemoryReading SampleMemoryLedger::read() const noexcept
{
    try
    {
        MemoryReader hook;
        {
            const std::lock_guard<std::mutex> guard (lock);
            hook = reader;
        }
        if (hook)
            return hook();
    }
    catch (...)
    {
    }
    return { platform::availableMemoryBytes(), platform::totalMemoryBytes() };
}

// What others counted before the figure is read is taken from the count first: memory that a load counted and then
// took before the reading shows in the figure, memory that it took later does not, and the load's own count says
// which only as it settles. Counting it twice (counted before, taken before the reading) errs on the safe side.
SampleMemoryLedger::Entry::Entry (SampleMemoryLedger& owner, std::uint64_t reusable) : ledger (owner)
{
    std::uint64_t othersOutstanding = 0;
    {
        const std::lock_guard<std::mutex> guard (ledger.lock);
        countedAtStart = ledger.counted;
        othersOutstanding = ledger.outstanding;
    }

    const auto reading = ledger.read();
    if (reading.available)
    {
        const auto room = std::clamp (reading.total.value_or (0) / 8, leastRoomForHost, mostRoomForHost);
        limit = saturatingSubtract (*reading.available, saturatingAdd (room, othersOutstanding));
    }

    // The variable stands for a machine with that much memory for the module's samples, of which the module holds
    // some already.
    if (const auto cap = limitFromEnvironment(); cap != unlimited)
    {
        const auto held = saturatingSubtract (static_cast<std::uint64_t> (platform::pageBytesInUse()), reusable);
        ceiling = saturatingSubtract (cap, saturatingAdd (held, othersOutstanding));
    }
}

SampleMemoryLedger::Entry::~Entry()
{
    settle();
}

bool SampleMemoryLedger::Entry::reserve (std::uint64_t bytes, bool reusedBytes)
{
    const std::lock_guard<std::mutex> guard (ledger.lock);
    const auto countedSinceStart = ledger.counted - countedAtStart;
    if (! reusedBytes && saturatingAdd (countedSinceStart, bytes) > limit)
        return false;
    if (saturatingAdd (saturatingAdd (countedSinceStart, reused), bytes) > ceiling)
        return false;

    if (reusedBytes)
    {
        reused += bytes;
        return true;
    }
    ledger.counted += bytes;
    ledger.outstanding += bytes;
    counted += bytes;
    outstanding += bytes;
    return true;
}

void SampleMemoryLedger::Entry::settle()
{
    const std::lock_guard<std::mutex> guard (ledger.lock);
    ledger.outstanding -= outstanding;
    outstanding = 0;
}

void SampleMemoryLedger::Entry::raiseLimit (std::uint64_t bytes)
{
    const std::lock_guard<std::mutex> guard (ledger.lock);
    limit = saturatingAdd (limit, bytes);
}

std::uint64_t SampleMemoryLedger::Entry::room() const
{
    const std::lock_guard<std::mutex> guard (ledger.lock);
    const auto othersSinceStart = ledger.counted - countedAtStart - counted;
    return std::min (saturatingAdd (saturatingSubtract (limit, othersSinceStart), reused),
                     saturatingSubtract (ceiling, othersSinceStart));
}
