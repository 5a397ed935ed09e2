/*
 * Keeps one load's memory account. take adds each request to needed before asking the ledger
 * entry, retries once after the recycler returns its spare memory, and on refusal records the room
 * that was left.
 */
#include "engine/SampleMemoryBudget.h"

#include "engine/SampleMemoryRecycler.h"

SampleMemoryBudget::SampleMemoryBudget (SampleMemoryLedger& ledger, SampleMemoryRecycler* memoryRecycler)
    : recycler (memoryRecycler)
{
    entry.emplace (ledger, recycler != nullptr ? recycler->spareBytes() : 0);
}

bool SampleMemoryBudget::take (std::uint64_t bytes, bool fromRecycler)
{
    // Saturating add: needed stops at unlimited instead of wrapping, and it keeps counting after a
    // refusal.
    needed = needed > SampleMemoryLedger::unlimited - bytes ? SampleMemoryLedger::unlimited : needed + bytes;
    if (refused())
        return false;

    const bool reused = fromRecycler && recycler != nullptr && recycler->reuses (bytes);
    // A default-constructed budget has no entry, so every request fits.
    if (! entry || entry->reserve (bytes, reused))
        return true;

    // What is kept for reuse and not reused now goes back, and the load may take it anew.
    if (! reused && recycler != nullptr)
    {
        // Only a request for new memory frees the recycler's spare memory, raises the limit by
        // what came back and tries once more.
        if (const auto returned = recycler->freeSpare(); returned > 0)
        {
            entry->raiseLimit (returned);
            if (entry->reserve (bytes, false))
                return true;
        }
    }
    // The first over-limit refusal fixes availableBytes from the entry's room at that moment.
    refuse();
    overLimit = true;
    return false;
}

void SampleMemoryBudget::settle()
{
    if (entry)
        entry->settle();
}

void SampleMemoryBudget::allocationFailed()
{
    // An earlier refusal keeps its availableBytes; a later allocation failure only sets its flag.
    if (! refused())
        refuse();
    failedAllocation = true;
}

void SampleMemoryBudget::refuse()
{
    // Without an entry, available stays unlimited.
    available = entry ? entry->room() : SampleMemoryLedger::unlimited;
}
