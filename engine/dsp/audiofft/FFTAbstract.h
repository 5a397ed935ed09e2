#pragma once

#include <cstddef>

namespace audiofft
{

// A real transform of a fixed power-of-two length n between n samples and n/2 + 1 split-complex bins.
class FFTAbstract
{
public:
    virtual ~FFTAbstract() = default;

    // Prepares the transform for length n (a power of two); 0 releases it.
    virtual void init (std::size_t size) = 0;

    // Unscaled forward transform: X[k] = sum x[j]·e^(−2πijk/n) for k = 0 .. n/2, into re and im (n/2 + 1 each).
    virtual void fft (const float* data, float* re, float* im) = 0;

    // Inverse of fft: n samples from n/2 + 1 bins, scaled so that ifft (fft (x)) = x. im[0] and im[n/2] are ignored.
    virtual void ifft (float* data, const float* re, const float* im) = 0;
};

} // namespace audiofft
