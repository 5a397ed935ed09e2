#pragma once

#include <functional>
#include <memory>

#include "gui/LayoutReader.h"
#include "gui/PlayerLayoutSource.h"

class ReadingThreads;

// The layout reads of one plug-in instance, shared by the surfaces its editors build. A surface claims the read of
// its source and holds the claim while it shows the layout; the instance runs one read at a time, on a thread of its
// own, and keeps a read's result while a surface claims it, so that a surface built again on the same instrument
// takes the read in flight or its result instead of starting another. A read that no surface claims any more, or
// that a newer source replaces, stops at its next safe point and frees what it read; a result that no surface claims
// any more is dropped, so an instance whose editors are all closed holds no decoded layout. A newer read waits for
// the one it replaces, so the instance has at most one read that someone still needs and one that is stopping. Each
// read counts the processor time of its own thread. A read whose memory cannot be had ends with a result that says
// so (outOfMemory); no exception leaves the reading thread.
class LayoutReads
{
public:
    using ReadFunction = std::function<LayoutReader::ReadLayout (const PlayerLayoutSource&, const LayoutReader::StopQuery&)>;

    struct State;
    struct Job;

    // A surface's claim on a read. Dropping it gives the read up.
    class Claim
    {
    public:
        Claim (std::shared_ptr<State> state, std::shared_ptr<Job> job);
        ~Claim();

        // Waits up to ms for the read to end; true when it has.
        bool waitFor (int ms);
        bool isDone();
        // The read's result, once done.
        std::shared_ptr<const LayoutReader::ReadLayout> result();
        // Seconds of processor time the read has used so far.
        double cpuSeconds();

    private:
        friend class LayoutReads;

        std::shared_ptr<State> state;
        std::shared_ptr<Job> job;

        JUCE_DECLARE_NON_COPYABLE (Claim)
    };

    explicit LayoutReads (ReadFunction readFunction = [] (const PlayerLayoutSource& s, const LayoutReader::StopQuery& stop) {
                              return LayoutReader::read (s, stop);
                          });
    LayoutReads (ReadFunction readFunction, ReadingThreads& threads);
    ~LayoutReads();

    // A claim on the read of source: the read in flight or done for the same source, or a new one.
    std::unique_ptr<Claim> claim (const PlayerLayoutSource& source);

    // How many times a read has begun, for tests.
    int readsBegun() const;

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (LayoutReads)
};
