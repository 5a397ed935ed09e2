#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends the test process with a failure when a call that should return at once does not return within a generous
// bound: a hang (a host call that waits for its own thread) then fails the suite instead of holding it forever.
class Watchdog
{
public:
    Watchdog (std::string what, std::chrono::seconds bound)
        : thread ([this, what = std::move (what), bound] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! condition.wait_for (lock, bound, [this] { return done; }))
              {
                  std::fprintf (stderr, "FAILED: %s did not return within %lld s\n", what.c_str(),
                                static_cast<long long> (bound.count()));
                  std::fflush (stderr);
                  std::_Exit (EXIT_FAILURE);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        condition.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::thread thread;
};
