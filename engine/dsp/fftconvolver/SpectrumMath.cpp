#include "engine/dsp/fftconvolver/SpectrumMath.h"

namespace fftconvolver
{

void complexMultiplyAccumulate (float* re, float* im, const float* reA, const float* imA,
                                const float* reB, const float* imB, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        re[i] += reA[i] * reB[i] - imA[i] * imB[i];
        im[i] += reA[i] * imB[i] + imA[i] * reB[i];
    }
}

void complexMultiplyAccumulate (SpectrumBuffer& result, const SpectrumBuffer& a, const SpectrumBuffer& b) noexcept
{
    complexMultiplyAccumulate (result.re.data(), result.im.data(), a.re.data(), a.im.data(),
                               b.re.data(), b.im.data(), result.size);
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
