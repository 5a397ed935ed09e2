#pragma once

#include "engine/dsp/fftconvolver/SpectrumBuffer.h"

#include <cstddef>

namespace fftconvolver
{

// For each of n bins: (re, im) += (reA, imA)·(reB, imB).
void complexMultiplyAccumulate (float* re, float* im, const float* reA, const float* imA,
                                const float* reB, const float* imB, std::size_t n) noexcept;

// The same over whole spectra, for the bin count of result.
void complexMultiplyAccumulate (SpectrumBuffer& result, const SpectrumBuffer& a, const SpectrumBuffer& b) noexcept;

// result = the sum of a[i]·b[i] for i = 0 .. count − 1, added up bin by bin in that order (as count calls of
// complexMultiplyAccumulate onto a zeroed result would), with each bin's running sum kept in registers.
void sumOfProducts (SpectrumBuffer& result, const SpectrumBuffer* const* a, const SpectrumBuffer* const* b,
                    std::size_t count) noexcept;

// result[i] = a[i] + b[i] for n samples; result may be a or b.
void sum (float* result, const float* a, const float* b, std::size_t n) noexcept;

// The sum of a[i]·b[i] over n samples.
float dotProduct (const float* a, const float* b, std::size_t n) noexcept;

} // namespace fftconvolver
