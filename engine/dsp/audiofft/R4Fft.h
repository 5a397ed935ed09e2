#pragma once

#include "engine/dsp/audiofft/FFTAbstract.h"

#include <vector>

namespace audiofft
{

// Real FFT in double precision with single-precision split-complex input and output. The n real samples are
// transformed as n/2 complex points (radix-4 passes, with one radix-2 pass when log2 (n/2) is odd) and then
// separated into the half spectrum of the real signal. Tables and the work array are built by init; fft and ifft
// allocate nothing. One instance serves one thread at a time (fft and ifft share the work array).
class R4Fft final : public FFTAbstract
{
public:
    R4Fft() = default;

    void init (std::size_t size) override;
    void fft (const float* data, float* re, float* im) override;
    void ifft (float* data, const float* re, const float* im) override;

    std::size_t getSize() const noexcept { return size; }

private:
    // The passes over the n/2 complex points in buffer, which fft and ifft store there in bit-reversed order.
    void transformComplex (bool inverse) noexcept;

    std::size_t size = 0;      // n; 0 when unset
    std::vector<int> ip;       // bit-reversal permutation of the n/2 complex points
    std::vector<double> w;     // n/2 complex twiddles e^(−2πik/n), interleaved re, im
    std::vector<double> buffer; // n/2 complex points, interleaved re, im
};

} // namespace audiofft
