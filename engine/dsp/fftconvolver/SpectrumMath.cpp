/*
 * Arithmetic on split-complex spectra and float arrays for the convolver: a scalar complex
 * multiply-accumulate, a sum of many spectrum products that handles four bins per SSE2 vector when
 * TANSY_SSE2 is set and finishes the remaining bins with the scalar routine, an elementwise sum
 * and a dot product. Each works in place on caller-owned arrays of at least n floats and allocates
 * nothing.
 */
#include "engine/dsp/fftconvolver/SpectrumMath.h"

#include "engine/platform/Sse2.h"

#include <algorithm>

#if TANSY_SSE2
 #include <xmmintrin.h>
#endif

namespace fftconvolver
{

void complexMultiplyAccumulate (float* re, float* im, const float* reA, const float* imA,
                                const float* reB, const float* imB, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        // Complex product (a+bi)(c+di) = (ac−bd) + (ad+bc)i. For example, (1+2i)(3+4i) adds −5 to
        // re and 10 to im.
        re[i] += reA[i] * reB[i] - imA[i] * imB[i];
        im[i] += reA[i] * imB[i] + imA[i] * reB[i];
    }
}

void complexMultiplyAccumulate (SpectrumBuffer& result, const SpectrumBuffer& a, const SpectrumBuffer& b) noexcept
{
    // Only result's bin count is used, so a and b must hold at least result.size bins.
    complexMultiplyAccumulate (result.re.data(), result.im.data(), a.re.data(), a.im.data(),
                               b.re.data(), b.im.data(), result.size);
}

void sumOfProducts (SpectrumBuffer& result, const SpectrumBuffer* const* a, const SpectrumBuffer* const* b,
                    std::size_t count) noexcept
{
    const std::size_t n = result.size;
    // bin marks how far the vector loop got, and the scalar tail starts there. With n = 13 and
    // SSE2, bins 0–11 go four at a time and bin 12 goes to the tail. Without SSE2, bin stays 0 and
    // the tail does every bin.
    std::size_t bin = 0;
#if TANSY_SSE2
    // Four bins per vector, with the same operations per bin as complexMultiplyAccumulate.
    for (; bin + 4 <= n; bin += 4)
    {
        // The accumulators start at zero and are stored whole, so result is overwritten rather
        // than added to. With count 0, every bin ends at zero.
        __m128 re = _mm_setzero_ps(), im = _mm_setzero_ps();
        for (std::size_t i = 0; i < count; ++i)
        {
            const __m128 reA = _mm_loadu_ps (a[i]->re.data() + bin), imA = _mm_loadu_ps (a[i]->im.data() + bin);
            const __m128 reB = _mm_loadu_ps (b[i]->re.data() + bin), imB = _mm_loadu_ps (b[i]->im.data() + bin);
            re = _mm_add_ps (re, _mm_sub_ps (_mm_mul_ps (reA, reB), _mm_mul_ps (imA, imB)));
            im = _mm_add_ps (im, _mm_add_ps (_mm_mul_ps (reA, imB), _mm_mul_ps (imA, reB)));
        }
        _mm_storeu_ps (result.re.data() + bin, re);
        _mm_storeu_ps (result.im.data() + bin, im);
    }
#endif

    // The tail is zeroed first because complexMultiplyAccumulate adds onto result. The vector part
    // was already stored whole.
    std::fill (result.re.data() + bin, result.re.data() + n, 0.0f);
    std::fill (result.im.data() + bin, result.im.data() + n, 0.0f);
    for (std::size_t i = 0; i < count; ++i)
        complexMultiplyAccumulate (result.re.data() + bin, result.im.data() + bin, a[i]->re.data() + bin,
                                   a[i]->im.data() + bin, b[i]->re.data() + bin, b[i]->im.data() + bin, n - bin);
}

void sum (float* result, const float* a, const float* b, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        result[i] = a[i] + b[i];
}

float dotProduct (const float* a, const float* b, std::size_t n) noexcept
{
    // Independent partial sums, so that the compiler can keep them in vector registers.
    constexpr std::size_t lanes = 8;
    float partial[lanes] = {};
    std::size_t i = 0;
    // For n = 19, two blocks of 8 go into partial, and samples 16–18 go straight into total before
    // the partials are added. Rounding can therefore differ from a plain left-to-right sum.
    for (; i + lanes <= n; i += lanes)
        for (std::size_t k = 0; k < lanes; ++k)
            partial[k] += a[i + k] * b[i + k];

    float total = 0.0f;
    for (; i < n; ++i)
        total += a[i] * b[i];
    for (const float p : partial)
        total += p;
    return total;
}

} // namespace fftconvolver
