#include "engine/platform/Semaphore.h"

#include <algorithm>

namespace platform
{
Semaphore::Semaphore (int initialCount, int maximumCount)
    : maximum (std::max (1, maximumCount)),
      count (std::clamp (initialCount, 0, maximum))
{
}

bool Semaphore::release (int toAdd)
{
    toAdd = std::max (1, toAdd);
    bool complete = true;
    {
        std::lock_guard<std::mutex> guard (mutex);
        const int room = maximum - count;
        complete = toAdd <= room;
        count += std::min (toAdd, room);
    }
    available.notify_all();
    return complete;
}

void Semaphore::acquire()
{
    std::unique_lock<std::mutex> guard (mutex);
    available.wait (guard, [this] { return count > 0; });
    --count;
}

bool Semaphore::tryAcquire()
{
    std::lock_guard<std::mutex> guard (mutex);
    if (count <= 0)
        return false;
    --count;
    return true;
}

int Semaphore::getCount() const
{
    std::lock_guard<std::mutex> guard (mutex);
    return count;
}
} // namespace platform
