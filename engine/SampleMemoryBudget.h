#pragma once

#include <cstdint>
#include <optional>

#include "engine/SampleMemoryLedger.h"

class SampleMemoryRecycler;

// The account of the sample memory one load takes, checked before the memory is taken in the module's ledger, where
// memory that the load's recycler will hand out again (what the replaced instrument held) counts as reused, not new.
// When a request does not fit, the memory kept for reuse goes back to the system first and the request is tried
// again. Once a request does not fit (or an allocation fails), the load takes nothing more but goes on counting what
// its samples need, so that the failure can say how much the whole instrument wants.
class SampleMemoryBudget
{
public:
    // Counts only, without a limit.
    SampleMemoryBudget() = default;
    // A load's budget in the ledger; recycler, when given, holds the memory the load can reuse.
    SampleMemoryBudget (SampleMemoryLedger& ledger, SampleMemoryRecycler* recycler);

    SampleMemoryBudget (const SampleMemoryBudget&) = delete;
    SampleMemoryBudget& operator= (const SampleMemoryBudget&) = delete;

    // Counts bytes as needed; true when the load may take them: they fit with everything counted before, and
    // nothing was refused yet. fromRecycler: the memory comes from the recycler, which may reuse what it keeps.
    bool take (std::uint64_t bytes, bool fromRecycler);
    // The memory counted last has been taken, or never will be.
    void settle();

    // Memory that was counted could not be had from the system: the load takes nothing more.
    void allocationFailed();

    bool refused() const noexcept { return overLimit || failedAllocation; }
    bool allocationHasFailed() const noexcept { return failedAllocation; }
    std::uint64_t neededBytes() const noexcept { return needed; }
    // What the load could have: what it reused, and the new memory its limit allowed when it was refused.
    std::uint64_t availableBytes() const noexcept { return available; }

private:
    void refuse();

    std::optional<SampleMemoryLedger::Entry> entry;
    SampleMemoryRecycler* recycler = nullptr;
    std::uint64_t needed = 0;
    std::uint64_t available = SampleMemoryLedger::unlimited;
    bool overLimit = false;
    bool failedAllocation = false;
};
