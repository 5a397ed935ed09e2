#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

// The module's one account of the sample memory that its loads take. Every load of every engine instance counts
// the new memory it is about to take here, so that loads running at the same time share what the system has
// available instead of each counting all of it.
//
// A load's limit is fixed when it begins: what the system has available then, less room left for the host (an
// eighth of the machine's memory, at least 512 MB and at most 2 GB), less what other loads had counted and not yet
// taken (the system's figure does not show that yet). From then on, everything that any load counts comes out of
// that limit, since the figure the load read does not show it either. Memory that the load reuses (what the
// instrument it replaces held) is not new and does not count against it.
//
// The environment variable TANSY_SAMPLE_MEMORY_LIMIT_MB, a whole number of megabytes, caps the sample memory of the
// whole module: a load may take, reused memory included, at most that much less what the module's samples hold
// when it begins (apart from what the load can reuse), less what other loads count.
class SampleMemoryLedger
{
public:
    static constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint64_t megabyte = std::uint64_t { 1 } << 20;

    // What the system reports: memory available to the process now, and the machine's memory.
    struct MemoryReading
    {
        std::optional<std::uint64_t> available;
        std::optional<std::uint64_t> total;
    };
    using MemoryReader = std::function<MemoryReading()>;

    static SampleMemoryLedger& ofModule();

    SampleMemoryLedger() = default;
    SampleMemoryLedger (const SampleMemoryLedger&) = delete;
    SampleMemoryLedger& operator= (const SampleMemoryLedger&) = delete;

    // For tests: where the available memory is read; none restores the system's. A load reads it once, when it
    // begins, outside the ledger's lock.
    void setMemoryReader (MemoryReader reader);

    // One load's account, from its start to its end.
    class Entry
    {
    public:
        // reusable: memory the module holds now that this load may reuse.
        Entry (SampleMemoryLedger& ledger, std::uint64_t reusable);
        ~Entry();

        Entry (const Entry&) = delete;
        Entry& operator= (const Entry&) = delete;

        // Counts bytes of memory that the load is about to take, new or reused; false, counting nothing, when they
        // do not fit.
        bool reserve (std::uint64_t bytes, bool reused);
        // What was reserved has been taken (or never will be): the system's figure shows it from now on.
        void settle();
        // Memory that this load gave back to the system since it began: its limit rises by that much.
        void raiseLimit (std::uint64_t bytes);
        // What the load could take at most, given what other loads have counted since it began.
        std::uint64_t room() const;

    private:
        SampleMemoryLedger& ledger;
        std::uint64_t limit = unlimited;   // for new memory
        std::uint64_t ceiling = unlimited; // for new and reused memory, from the variable
        std::uint64_t countedAtStart = 0;  // the ledger's count when the load began
        std::uint64_t counted = 0;         // new memory, by this load
        std::uint64_t reused = 0;          // by this load
        std::uint64_t outstanding = 0;     // by this load, not yet taken
    };

private:
    MemoryReading read() const noexcept;

    mutable std::mutex lock;
    MemoryReader reader;            // none: the system's
    std::uint64_t counted = 0;      // new memory counted by every load so far
    std::uint64_t outstanding = 0;  // counted by running loads and not yet taken
};
