#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A circular buffer with a linearly interpolated read at a fractional delay.
class ZChorusDelayLine
{
public:
    // Reallocates n samples (at least one), zeroed; the write position is kept and reduced at the next write.
    void resize (std::int32_t n)
    {
        size = n > 0 ? n : 1;
        data.assign (static_cast<std::size_t> (size), 0.0f);
    }

    void clear() noexcept { std::fill (data.begin(), data.end(), 0.0f); }
    void release() { data.clear(); data.shrink_to_fit(); size = 0; }

    // The sample written `delay` frames before the next write, interpolated between neighbours; delays beyond the
    // buffer wrap around it. A delay that is not finite reads position 0.
    float readInterpolated (float delay) const noexcept
    {
        const float fullSize = static_cast<float> (size);
        float p = static_cast<float> (writeIndex) - delay;

        if (p >= fullSize)
            p -= fullSize;
        else if (p < 0.0f)
            p += fullSize;

        if (! (p >= 0.0f && p < fullSize))
            p = std::isfinite (p) ? std::fmod (std::fmod (p, fullSize) + fullSize, fullSize) : 0.0f;

        std::int32_t i = static_cast<std::int32_t> (p);
        i = i < 0 ? 0 : (i > size - 1 ? size - 1 : i);
        const float f = p - static_cast<float> (i);

        if (std::fabs (f) < 1.1920929e-7f)
            return data[static_cast<std::size_t> (i)];

        const float next = data[static_cast<std::size_t> (i + 1 < size ? i + 1 : 0)];
        return data[static_cast<std::size_t> (i)] + (next - data[static_cast<std::size_t> (i)]) * f;
    }

    void write (float x) noexcept
    {
        writeIndex %= size;
        data[static_cast<std::size_t> (writeIndex)] = x;
        writeIndex = (writeIndex + 1) % size;
    }

    std::int32_t getSize() const noexcept { return size; }
    std::int32_t getWriteIndex() const noexcept { return writeIndex; }
    void setWriteIndex (std::int32_t index) noexcept { writeIndex = index; }
    float sampleAt (std::int32_t index) const noexcept { return data[static_cast<std::size_t> (index)]; }

private:
    std::int32_t writeIndex = 0;
    std::int32_t size = 0;
    std::vector<float> data;
};
