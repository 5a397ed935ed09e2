#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace platform
{
// A thread that runs one function. It is stopped cooperatively: signalQuit sets a flag that the function polls
// through quitRequested, whoever ends it wakes it if it waits, and stop joins. It is never killed.
class Thread
{
public:
    Thread() = default;
    ~Thread();
    Thread (const Thread&) = delete;
    Thread& operator= (const Thread&) = delete;

    // Starts body on a new thread with the quit flag cleared. Returns false when a thread is already running.
    bool start (std::function<void()> body);

    void signalQuit() noexcept { quit.store (true, std::memory_order_release); }
    bool quitRequested() const noexcept { return quit.load (std::memory_order_acquire); }

    // Sets the quit flag and waits for the body to return.
    void stop();

    bool isRunning() const noexcept { return thread.joinable(); }

private:
    std::thread thread;
    std::atomic<bool> quit { false };
};
} // namespace platform
