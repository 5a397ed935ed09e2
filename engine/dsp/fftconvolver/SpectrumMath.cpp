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

} // namespace fftconvolver
