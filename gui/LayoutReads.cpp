#include "gui/LayoutReads.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "engine/platform/ThreadCpuClock.h"
#include "gui/ReadingThreads.h"

struct LayoutReads::Job
{
    explicit Job (const PlayerLayoutSource& from) : source (from) {}

    enum class Stage { waiting, running, done };

    PlayerLayoutSource source;
    std::atomic<bool> stop { false };
    // Under the state's lock:
    int claims = 0;
    Stage stage = Stage::waiting;
    double cpuAtStart = 0.0, cpuUsed = 0.0;
    std::shared_ptr<const LayoutReader::ReadLayout> result; // null for a read that stopped

    bool reads (const PlayerLayoutSource& other) const
    {
        // Not MemoryBlock's own comparison: it hands an empty block's null pointer to memcmp.
        const auto& image = source.imageData;
        return source.layoutXml == other.layoutXml && image.getSize() == other.imageData.getSize()
            && (image.isEmpty() || std::memcmp (image.getData(), other.imageData.getData(), image.getSize()) == 0);
    }
};

struct LayoutReads::State
{
    State (ReadFunction function, ReadingThreads& readingThreads) : readFunction (std::move (function)), threads (readingThreads) {}

    const ReadFunction readFunction;
    ReadingThreads& threads;
    // What a read whose memory could not be had ends with, made beforehand.
    const std::shared_ptr<const LayoutReader::ReadLayout> withoutMemory =
        std::make_shared<const LayoutReader::ReadLayout> (LayoutReader::readWithoutMemory());
    std::mutex lock;
    std::condition_variable changed;
    std::shared_ptr<Job> current;    // the read asked for last
    std::shared_ptr<Job> running;    // the read running now: current, or one that is stopping
    std::optional<platform::ThreadCpuClock> clock; // of the reading thread, while it runs
    bool threadActive = false;
    bool closed = false;
    int begun = 0;

    // The read itself; null when its memory could not be had. The result's place is made before the read, so that
    // what the read made moves into it without taking memory.
    static std::shared_ptr<LayoutReader::ReadLayout> read (State& state, Job& job) noexcept
    {
        try
        {
            auto layout = std::make_shared<LayoutReader::ReadLayout>();
            *layout = state.readFunction (job.source, [&job, &state] {
                return job.stop.load() || state.threads.stopping();
            });
            return layout;
        }
        catch (...)
        {
            return nullptr;
        }
    }

    // Runs the reads asked for until none waits. On the reading thread (or the caller's, when none could start).
    // A result is kept only while a surface claims its read.
    static void work (const std::shared_ptr<State>& state) noexcept
    {
        std::unique_lock<std::mutex> guard (state->lock);
        state->clock.emplace();
        for (;;)
        {
            auto job = state->current;
            if (job == nullptr || job->stage != Job::Stage::waiting || state->closed || state->threads.stopping())
                break;
            if (job->claims == 0)
            {
                // Given up before it began.
                job->stage = Job::Stage::done;
                job->source = {};
                continue;
            }
            job->stage = Job::Stage::running;
            job->cpuAtStart = state->clock->seconds();
            state->running = job;
            ++state->begun;
            guard.unlock();

            auto layout = read (*state, *job);

            guard.lock();
            job->cpuUsed = state->clock->seconds() - job->cpuAtStart;
            state->running = nullptr;
            if (layout == nullptr || ! layout->stopped)
            {
                if (job->claims > 0)
                    job->result = layout != nullptr ? std::shared_ptr<const LayoutReader::ReadLayout> (std::move (layout))
                                                    : state->withoutMemory;
                else
                    job->source = {};
                job->stage = Job::Stage::done;
            }
            else if (job->claims > 0 && job == state->current && ! state->closed && ! state->threads.stopping())
            {
                // Claimed again after it was told to stop: it reads again from the start.
                job->stop = false;
                job->stage = Job::Stage::waiting;
            }
            else
            {
                job->stage = Job::Stage::done;
                job->source = {};
            }
            state->changed.notify_all();
        }
        state->clock.reset();
        state->threadActive = false;
        state->changed.notify_all();
    }
};

LayoutReads::LayoutReads (ReadFunction readFunction) : LayoutReads (std::move (readFunction), ReadingThreads::ofModule()) {}

LayoutReads::LayoutReads (ReadFunction readFunction, ReadingThreads& threads)
    : state (std::make_shared<State> (std::move (readFunction), threads))
{
}

LayoutReads::~LayoutReads()
{
    // The reading thread keeps the state; it ends after its read stops.
    const std::lock_guard<std::mutex> guard (state->lock);
    state->closed = true;
    if (state->current != nullptr)
        state->current->stop = true;
    state->current = nullptr;
}

// What may fail for want of memory (the claim, the new read's copy of its source) is made before anything changes.
std::unique_ptr<LayoutReads::Claim> LayoutReads::claim (const PlayerLayoutSource& source)
{
    auto claim = std::make_unique<Claim> (state, nullptr);
    bool startThread = false;
    {
        std::unique_lock<std::mutex> guard (state->lock);
        auto& current = state->current;
        const bool reusable = current != nullptr && current->reads (source)
                           && ! (current->stage == Job::Stage::done && current->result == nullptr);
        if (! reusable)
        {
            auto fresh = std::make_shared<Job> (source);
            // The read it replaces stops at its next safe point; one that never began just goes.
            if (current != nullptr)
                current->stop = true;
            current = std::move (fresh);
        }
        claim->job = current;
        ++current->claims;
        current->stop = false;
        startThread = current->stage == Job::Stage::waiting && ! state->threadActive;
        state->threadActive = state->threadActive || startThread;
    }

    bool started = false;
    if (startThread)
    {
        try
        {
            started = state->threads.start ([s = state] { State::work (s); });
        }
        catch (const std::bad_alloc&)
        {
        }
        if (! started)
            State::work (state); // no thread to be had: the read runs here, as it would have without one
    }
    return claim;
}

int LayoutReads::readsBegun() const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    return state->begun;
}

LayoutReads::Claim::Claim (std::shared_ptr<State> s, std::shared_ptr<Job> j) : state (std::move (s)), job (std::move (j)) {}

// The last claim on a read stops it, or drops its result: an instance whose surfaces are all gone keeps nothing of
// their layout.
LayoutReads::Claim::~Claim()
{
    if (job == nullptr)
        return;
    const std::lock_guard<std::mutex> guard (state->lock);
    if (--job->claims > 0)
        return;
    if (job->stage == Job::Stage::done)
    {
        job->result = nullptr;
        job->source = {};
    }
    else
    {
        job->stop = true;
    }
}

bool LayoutReads::Claim::waitFor (int ms)
{
    std::unique_lock<std::mutex> guard (state->lock);
    return state->changed.wait_for (guard, std::chrono::milliseconds (ms), [this] { return job->stage == Job::Stage::done; });
}

bool LayoutReads::Claim::isDone()
{
    const std::lock_guard<std::mutex> guard (state->lock);
    return job->stage == Job::Stage::done;
}

std::shared_ptr<const LayoutReader::ReadLayout> LayoutReads::Claim::result()
{
    const std::lock_guard<std::mutex> guard (state->lock);
    return job->result;
}

double LayoutReads::Claim::cpuSeconds()
{
    const std::lock_guard<std::mutex> guard (state->lock);
    if (job->stage == Job::Stage::running && state->running == job && state->clock.has_value())
        return state->clock->seconds() - job->cpuAtStart;
    return job->stage == Job::Stage::done ? job->cpuUsed : 0.0;
}
