/*
 * Runs one process-wide worker thread that sleeps on a counting semaphore and, on each wake-up,
 * calls serviceStreams on every registered client while holding clientsLock. startStreamWorker
 * builds the semaphore before the thread and publishes it through liveSemaphore, so
 * postStreamRequest can release it from any thread without a lock.
 */
#include "engine/StreamWorker.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/ZQXThreadClient.h"
#include "engine/platform/Mutex.h"
#include "engine/platform/Semaphore.h"
#include "engine/platform/Thread.h"

namespace
{
struct WorkerState
{
    // At process exit with an engine still alive the worker waits on its semaphore: wake it before joining.
    ~WorkerState()
    {
        if (thread.isRunning())
        {
            thread.signalQuit();
            semaphore->release();
            thread.stop();
        }
    }

    platform::Thread thread;
    std::unique_ptr<platform::Semaphore> semaphore;
    // Null while no worker runs; postStreamRequest reads it without taking clientsLock.
    std::atomic<platform::Semaphore*> liveSemaphore { nullptr };
    platform::Mutex clientsLock;
    std::vector<ZQXThreadClient*> threadClients;
};

WorkerState& worker()
{
    // Function-local static: built on the first call and destroyed at process exit, which is when
    // the destructor above runs.
    static WorkerState state;
    return state;
}

void workerThreadMain (WorkerState& state, platform::Semaphore& semaphore)
{
    // The flag is checked only after a pass, so the release that follows signalQuit wakes the
    // thread for one last pass before it exits.
    while (! state.thread.quitRequested())
    {
        semaphore.acquire();

        platform::ScopedLock lock (state.clientsLock);
        for (std::size_t i = 0; i < state.threadClients.size(); ++i)
            state.threadClients[i]->serviceStreams();
    }
}
} // namespace

void startStreamWorker()
{
    auto& state = worker();
    if (state.thread.isRunning())
        return;

    // A count of 0 keeps the worker asleep until the first post; posts made during a pass stay
    // counted, up to 999.
    state.semaphore = std::make_unique<platform::Semaphore> (0, 999);
    auto& semaphore = *state.semaphore;
    state.liveSemaphore.store (&semaphore, std::memory_order_release);
    state.thread.start ([&state, &semaphore] { workerThreadMain (state, semaphore); });
}

void stopStreamWorker()
{
    auto& state = worker();
    if (! state.thread.isRunning())
        return;

    state.thread.signalQuit();
    state.semaphore->release();
    state.thread.stop();
    // Cleared after the join and before the reset, so later posts return false.
    state.liveSemaphore.store (nullptr, std::memory_order_release);
    state.semaphore.reset();
}

bool isStreamWorkerRunning()
{
    return worker().thread.isRunning();
}

bool postStreamRequest()
{
    // Acquire pairs with the release store in startStreamWorker, so a non-null pointer comes with
    // a constructed semaphore.
    if (auto* semaphore = worker().liveSemaphore.load (std::memory_order_acquire))
        return semaphore->release();
    return false;
}

void registerThreadClient (ZQXThreadClient* client)
{
    auto& state = worker();
    platform::ScopedLock lock (state.clientsLock);
    state.threadClients.push_back (client);
}

void unregisterThreadClient (ZQXThreadClient* client)
{
    auto& state = worker();
    platform::ScopedLock lock (state.clientsLock);
    auto& clients = state.threadClients;
    if (auto found = std::find (clients.begin(), clients.end(), client); found != clients.end())
        clients.erase (found);
}
