/*
 * Keeps a counting semaphore whose count never rises above a fixed maximum, on Windows over a
 * native semaphore handle and elsewhere over std::counting_semaphore. An atomic count mirrors the
 * tokens. release first reserves room in that count with a compare-exchange loop and only then
 * posts that many tokens. acquire and tryAcquire take a token first and lower the count after. The
 * count therefore never drops below the tokens actually posted, so the tokens cannot pass the
 * maximum either.
 */
#include "engine/platform/Semaphore.h"

#include "engine/platform/WindowsHeader.h"

#include <algorithm>

namespace platform
{
#if defined(_WIN32)
namespace
{
    // These three helpers give both platforms the same calls, so release, acquire and tryAcquire
    // below are written only once.
    void releaseTokens (void* tokens, int count) { ReleaseSemaphore (static_cast<HANDLE> (tokens), count, nullptr); }
    void waitForToken (void* tokens) { WaitForSingleObject (static_cast<HANDLE> (tokens), INFINITE); }
    bool takeToken (void* tokens) { return WaitForSingleObject (static_cast<HANDLE> (tokens), 0) == WAIT_OBJECT_0; }
} // namespace

// The initializers rely on the header declaring maximum before count and tokens. For example, (5,
// 3) gives a maximum of 3 and starts with 3 tokens, and (-2, 0) gives a maximum of 1 and starts
// with none.
Semaphore::Semaphore (int initialCount, int maximumCount)
    : maximum (std::max (1, maximumCount)),
      count (std::clamp (initialCount, 0, maximum)),
      tokens (CreateSemaphoreW (nullptr, std::clamp (initialCount, 0, maximum), maximum, nullptr))
{
}

Semaphore::~Semaphore()
{
    if (tokens != nullptr)
        CloseHandle (static_cast<HANDLE> (tokens));
}
#else
namespace
{
    void releaseTokens (std::counting_semaphore<>& tokens, int count) { tokens.release (count); }
    void waitForToken (std::counting_semaphore<>& tokens) { tokens.acquire(); }
    bool takeToken (std::counting_semaphore<>& tokens) { return tokens.try_acquire(); }
} // namespace

Semaphore::Semaphore (int initialCount, int maximumCount)
    : maximum (std::max (1, maximumCount)),
      count (std::clamp (initialCount, 0, maximum)),
      tokens (std::clamp (initialCount, 0, maximum))
{
}

Semaphore::~Semaphore() = default;
#endif

bool Semaphore::release (int toAdd)
{
    // A request for zero or fewer tokens adds one.
    toAdd = std::max (1, toAdd);
    int current = count.load();
    int added = 0;
    // With maximum 999, current 997 and toAdd 5, added is 2 and the call returns false. A failed
    // exchange reloads current, so added is worked out again.
    do
        added = std::min (toAdd, maximum - current);
    while (added > 0 && ! count.compare_exchange_weak (current, current + added));

    // Tokens are posted only after the count has room for them.
    if (added > 0)
        releaseTokens (tokens, added);
    return added == toAdd;
}

void Semaphore::acquire()
{
    waitForToken (tokens);
    // Between the wait and this decrement, the count reads one higher than the tokens left.
    count.fetch_sub (1);
}

bool Semaphore::tryAcquire()
{
    if (! takeToken (tokens))
        return false;
    count.fetch_sub (1);
    return true;
}
} // namespace platform
