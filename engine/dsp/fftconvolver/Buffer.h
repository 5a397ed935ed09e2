/*
 * Holds a heap array of T and its length under a single move-free owner: copying is deleted, and
 * swap exchanges two buffers' storage and lengths without touching any sample.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace fftconvolver
{

// An owned, zero-initialised sample array. resize always leaves every sample at zero.
template <typename T>
class Buffer
{
public:
    Buffer() = default;
    explicit Buffer (std::size_t initialSize) { resize (initialSize); }
    virtual ~Buffer() = default;

    Buffer (const Buffer&) = delete;
    Buffer& operator= (const Buffer&) = delete;

    void resize (std::size_t newSize)
    {
        // Reallocates only when the length changes; a resize to the current length just zeroes the
        // existing samples.
        if (newSize != count)
        {
            samples.reset();
            // The count is cleared before allocating so that, if make_unique throws, the buffer is
            // left empty rather than claiming samples it does not have.
            count = 0;
            if (newSize > 0)
                samples = std::make_unique<T[]> (newSize);
            count = newSize;
        }
        setZero();
    }

    // Frees the array.
    void clear() noexcept
    {
        samples.reset();
        count = 0;
    }

    void setZero() noexcept { std::fill (samples.get(), samples.get() + count, T()); }

    // Copies as many samples as both buffers hold.
    void copyFrom (const Buffer& other) noexcept
    {
        // Samples of this buffer beyond other's length keep their old values.
        std::copy (other.data(), other.data() + std::min (count, other.size()), data());
    }

    void swap (Buffer& other) noexcept
    {
        std::swap (samples, other.samples);
        std::swap (count, other.count);
    }

    T* data() noexcept { return samples.get(); }
    const T* data() const noexcept { return samples.get(); }
    std::size_t size() const noexcept { return count; }
    T& operator[] (std::size_t i) noexcept { return samples[i]; }
    const T& operator[] (std::size_t i) const noexcept { return samples[i]; }

private:
    std::unique_ptr<T[]> samples;
    std::size_t count = 0;
};

} // namespace fftconvolver
