#pragma once

#include <cstdint>
#include <limits>

// The account of the sample memory one load takes, checked before the memory is taken. Once a request does not fit
// (or an allocation fails), the load takes nothing more but goes on counting what its samples need, so that the
// failure can say how much the whole instrument wants.
class SampleMemoryBudget
{
public:
    static constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint64_t megabyte = std::uint64_t { 1 } << 20;

    explicit SampleMemoryBudget (std::uint64_t maximumBytes = unlimited) noexcept : limitBytes (maximumBytes) {}

    // What a load may take on this machine: the memory the system has available plus what the load can reuse of
    // the instrument it replaces, less room for the host (an eighth of the machine's memory, at least 512 MB and
    // at most 2 GB). The environment variable TANSY_SAMPLE_MEMORY_LIMIT_MB, a whole number of megabytes, lowers it.
    static std::uint64_t limitForLoad (std::uint64_t reusableBytes) noexcept;

    // Counts bytes as needed; true when the load may take them: they fit within the limit together with everything
    // counted before, and nothing was refused yet.
    bool take (std::uint64_t bytes) noexcept;

    // Memory that was counted could not be had from the system: the load takes nothing more.
    void allocationFailed() noexcept { failedAllocation = true; }

    bool refused() const noexcept { return overLimit || failedAllocation; }
    bool allocationHasFailed() const noexcept { return failedAllocation; }
    std::uint64_t neededBytes() const noexcept { return needed; }
    std::uint64_t limit() const noexcept { return limitBytes; }

private:
    std::uint64_t limitBytes;
    std::uint64_t needed = 0;
    bool overLimit = false;
    bool failedAllocation = false;
};
