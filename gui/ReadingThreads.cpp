#include "gui/ReadingThreads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include <juce_core/juce_core.h>

#include "gui/ModulePin.h"

#if defined(_WIN32)
 #include "engine/platform/WindowsHeader.h"
#else
 #include <pthread.h>
#endif

namespace
{
struct Entry
{
    std::function<void()> work;
    bool done = false;
#if defined(_WIN32)
    HANDLE handle = nullptr;
    HMODULE module = nullptr;
#else
    std::thread thread;
#endif
};
} // namespace

struct ReadingThreads::Core
{
    std::atomic<bool> going { false };
    std::mutex lock;
    std::condition_variable ended;
    std::list<std::shared_ptr<Entry>> entries;
    std::function<void()> endHook;

    // On the thread, once its work has returned.
    void finish (Entry& entry)
    {
        std::function<void()> hook;
        {
            const std::lock_guard<std::mutex> guard (lock);
            entry.work = nullptr;
            entry.done = true;
            hook = endHook;
            ended.notify_all();
        }
        if (hook)
            hook();
    }

    void releaseEnded(); // under the lock
};

ReadingThreads& ReadingThreads::ofModule()
{
    static ReadingThreads& registry = [] () -> ReadingThreads& {
        // Reads use JUCE's string pool (every XML name goes through it): made first, it goes last.
        juce::StringPool::getGlobalPool();
        static ReadingThreads threads;
        return threads;
    }();
    return registry;
}

ReadingThreads::ReadingThreads() : core (std::make_shared<Core>()) {}

bool ReadingThreads::stopping() const noexcept
{
    return core->going.load();
}

void ReadingThreads::setEndHook (std::function<void()> hook)
{
    const std::lock_guard<std::mutex> guard (core->lock);
    core->endHook = std::move (hook);
}

int ReadingThreads::running() const
{
    const std::lock_guard<std::mutex> guard (core->lock);
    int count = 0;
    for (const auto& entry : core->entries)
        count += entry->done ? 0 : 1;
    return count;
}

#if defined(_WIN32)
namespace
{
void addressInThisModule() {}

struct ThreadStart
{
    std::shared_ptr<ReadingThreads::Core> core;
    std::shared_ptr<Entry> entry;
};

DWORD WINAPI readingThreadMain (void* parameter)
{
    HMODULE module = nullptr;
    {
        const std::unique_ptr<ThreadStart> start (static_cast<ThreadStart*> (parameter));
        module = start->entry->module;
        start->entry->work();
        start->core->finish (*start->entry);
    }
    // The reference taken at the start goes with the thread: nothing of the module runs after this call.
    FreeLibraryAndExitThread (module, 0);
    return 0;
}
} // namespace

bool ReadingThreads::start (std::function<void()> work)
{
    auto entry = std::make_shared<Entry>();
    entry->work = std::move (work);
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR> (&addressInThisModule),
                              &entry->module))
        return false;

    const std::lock_guard<std::mutex> guard (core->lock);
    core->releaseEnded();
    if (core->going)
    {
        FreeLibrary (entry->module);
        return false;
    }
    auto* start = new ThreadStart { core, entry };
    entry->handle = CreateThread (nullptr, 0, readingThreadMain, start, 0, nullptr);
    if (entry->handle == nullptr)
    {
        delete start;
        FreeLibrary (entry->module);
        return false;
    }
    core->entries.push_back (std::move (entry));
    return true;
}

void ReadingThreads::Core::releaseEnded()
{
    for (auto i = entries.begin(); i != entries.end();)
    {
        if ((*i)->done && WaitForSingleObject ((*i)->handle, 0) == WAIT_OBJECT_0)
        {
            CloseHandle ((*i)->handle);
            i = entries.erase (i);
        }
        else
        {
            ++i;
        }
    }
}

// Each thread holds the module until its last instruction and the registry's core until it ends, so nothing waits
// here; at process exit Windows has ended the threads already.
ReadingThreads::~ReadingThreads()
{
    core->going = true;
}
#else
// The module stays loaded from the first reading thread on (ModulePin), before any unload can begin: an unload then
// unmaps nothing and its static objects stay until the process exits, where the registry waits for the threads.
bool ReadingThreads::start (std::function<void()> work)
{
    auto entry = std::make_shared<Entry>();
    entry->work = std::move (work);
    ModulePin::keepLoaded();

    const std::lock_guard<std::mutex> guard (core->lock);
    core->releaseEnded();
    if (core->going)
        return false;
    core->entries.push_back (entry);
    try
    {
        entry->thread = std::thread ([shared = core, entry] {
           #if defined(__linux__)
            pthread_setname_np (pthread_self(), threadName);
           #endif
            entry->work();
            shared->finish (*entry);
        });
    }
    catch (const std::system_error&)
    {
        core->entries.pop_back();
        return false;
    }
    return true;
}

// Threads whose work has ended have at most their last few instructions to run: they are joined.
void ReadingThreads::Core::releaseEnded()
{
    for (auto i = entries.begin(); i != entries.end();)
    {
        if ((*i)->done && (*i)->thread.get_id() != std::this_thread::get_id())
        {
            (*i)->thread.join();
            i = entries.erase (i);
        }
        else
        {
            ++i;
        }
    }
}

// Reads stop at their next safe point; the registry waits for that however long it takes (a thread starved of the
// processor, or stopped in a debugger, is waited for), since what a read uses goes right after it.
ReadingThreads::~ReadingThreads()
{
    core->going = true;
    std::unique_lock<std::mutex> guard (core->lock);
    core->ended.wait (guard, [this] {
        for (const auto& entry : core->entries)
            if (! entry->done)
                return false;
        return true;
    });

    // An ending thread's hook may take the lock: the threads are joined without it.
    auto remaining = std::move (core->entries);
    guard.unlock();
    for (auto& entry : remaining)
        entry->thread.join();
}
#endif
