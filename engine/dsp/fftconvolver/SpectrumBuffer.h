#pragma once

#include "engine/dsp/fftconvolver/Buffer.h"

namespace fftconvolver
{

// A split-complex spectrum: real and imaginary parts of binCount bins each, zeroed when built.
class SpectrumBuffer
{
public:
    SpectrumBuffer() = default;
    explicit SpectrumBuffer (std::size_t binCount) { resize (binCount); }

    void resize (std::size_t binCount)
    {
        size = binCount;
        re.resize (binCount);
        im.resize (binCount);
    }

    void setZero() noexcept
    {
        re.setZero();
        im.setZero();
    }

    void copyFrom (const SpectrumBuffer& other) noexcept
    {
        re.copyFrom (other.re);
        im.copyFrom (other.im);
    }

    std::size_t size = 0;
    Buffer<float> re;
    Buffer<float> im;
};

} // namespace fftconvolver
