/*
 * Forwards each operation to a std::mutex and keeps its non-recursive rules.
 */
#include "engine/platform/Mutex.h"

namespace platform
{
void Mutex::lock()
{
    mutex.lock();
}

bool Mutex::tryLock()
{
    return mutex.try_lock();
}

void Mutex::unlock()
{
    mutex.unlock();
}
} // namespace platform
