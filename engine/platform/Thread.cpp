/*
 * Runs one body at a time on a std::thread and ends it by setting the quit flag and joining.
 */
#include "engine/platform/Thread.h"

namespace platform
{
Thread::~Thread()
{
    stop();
}

bool Thread::start (std::function<void()> body)
{
    if (thread.joinable())
        return false;

    quit.store (false, std::memory_order_release);
    thread = std::thread (std::move (body));
    return true;
}

void Thread::stop()
{
    signalQuit();
    // When the body itself calls stop, the call only signals the quit flag, because a thread
    // cannot join itself.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}
} // namespace platform
