#include "engine/platform/Semaphore.h"

#include <algorithm>

namespace platform
{
Semaphore::Semaphore (int initialCount, int maximumCount)
    : maximum (std::max (1, maximumCount)),
      count (std::clamp (initialCount, 0, maximum)),
      tokens (std::clamp (initialCount, 0, maximum))
{
}

bool Semaphore::release (int toAdd)
{
    toAdd = std::max (1, toAdd);
    int current = count.load();
    int added = 0;
    do
        added = std::min (toAdd, maximum - current);
    while (added > 0 && ! count.compare_exchange_weak (current, current + added));

    if (added > 0)
        tokens.release (added);
    return added == toAdd;
}

void Semaphore::acquire()
{
    tokens.acquire();
    count.fetch_sub (1);
}

bool Semaphore::tryAcquire()
{
    if (! tokens.try_acquire())
        return false;
    count.fetch_sub (1);
    return true;
}
} // namespace platform
