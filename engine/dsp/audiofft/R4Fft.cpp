#include "engine/dsp/audiofft/R4Fft.h"

#include "engine/platform/Sse2.h"

#include <cmath>
#include <numbers>

#if TANSY_SSE2
 #include <emmintrin.h>
#endif

namespace audiofft
{

namespace
{
    bool isPowerOfTwo (std::size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }

    int log2Of (std::size_t n) noexcept
    {
        int bits = 0;
        while ((std::size_t (1) << bits) < n)
            ++bits;
        return bits;
    }
}

void R4Fft::init (std::size_t n)
{
    if (n == size)
        return;

    size = 0;
    ip.clear();
    w.clear();
    buffer.clear();

    // A real transform needs at least two samples; other lengths than powers of two are not supported.
    if (n < 2 || ! isPowerOfTwo (n))
        return;

    const auto points = n / 2;
    const int bits = log2Of (points);

    ip.resize (points);
    for (std::size_t i = 0; i < points; ++i)
    {
        std::size_t reversed = 0;
        for (int b = 0; b < bits; ++b)
            if ((i >> b) & 1u)
                reversed |= std::size_t (1) << (bits - 1 - b);
        ip[i] = static_cast<int> (reversed);
    }

    w.resize (n);
    const double step = 2.0 * std::numbers::pi / static_cast<double> (n);
    for (std::size_t k = 0; k < points; ++k)
    {
        const double angle = step * static_cast<double> (k);
        w[2 * k] = std::cos (angle);
        w[2 * k + 1] = -std::sin (angle);
    }

    buffer.assign (n, 0.0);
    size = n;
}

void R4Fft::transformComplex (bool inverse) noexcept
{
    const std::size_t points = size / 2;
    double* x = buffer.data();

    std::size_t q = 1;

    if (log2Of (points) % 2 != 0)
    {
        for (std::size_t g = 0; g < points; g += 2)
        {
            const double ar = x[2 * g], ai = x[2 * g + 1];
            const double br = x[2 * g + 2], bi = x[2 * g + 3];
            x[2 * g] = ar + br;
            x[2 * g + 1] = ai + bi;
            x[2 * g + 2] = ar - br;
            x[2 * g + 3] = ai - bi;
        }
        q = 2;
    }

    // Radix-4 passes: four transforms of length q become one of length 4q.
    const double conjugate = inverse ? -1.0 : 1.0;

#if TANSY_SSE2
    // One complex point (re, im) per vector. A product w·z is formed as (wr·zr + (−wi)·zi, wr·zi + wi·zr), which
    // rounds exactly as wr·zr − wi·zi and wr·zi + wi·zr do: the same results as the scalar passes below.
    const auto swapped = [] (__m128d z) { return _mm_shuffle_pd (z, z, 1); };
    const __m128d rotation = _mm_setr_pd (conjugate, -conjugate);

    for (; 4 * q <= points; q *= 4)
    {
        const std::size_t stride = size / (4 * q);

        for (std::size_t k = 0; k < q; ++k)
        {
            const double w1r = w[2 * (k * stride)], w1i = conjugate * w[2 * (k * stride) + 1];
            const double w2r = w[2 * (2 * k * stride)], w2i = conjugate * w[2 * (2 * k * stride) + 1];
            const __m128d w1Real = _mm_set1_pd (w1r), w1Imag = _mm_setr_pd (-w1i, w1i);
            const __m128d w2Real = _mm_set1_pd (w2r), w2Imag = _mm_setr_pd (-w2i, w2i);

            for (std::size_t g = 0; g < points; g += 4 * q)
            {
                double* a = x + 2 * (g + k);
                double* b = a + 2 * q;
                double* c = b + 2 * q;
                double* d = c + 2 * q;

                const __m128d av = _mm_loadu_pd (a), bz = _mm_loadu_pd (b), cv = _mm_loadu_pd (c), dz = _mm_loadu_pd (d);
                const __m128d bv = _mm_add_pd (_mm_mul_pd (w2Real, bz), _mm_mul_pd (w2Imag, swapped (bz)));
                const __m128d dv = _mm_add_pd (_mm_mul_pd (w2Real, dz), _mm_mul_pd (w2Imag, swapped (dz)));

                const __m128d sumAB = _mm_add_pd (av, bv), difAB = _mm_sub_pd (av, bv);
                const __m128d sumCD = _mm_add_pd (cv, dv), difCD = _mm_sub_pd (cv, dv);

                const __m128d t0 = _mm_add_pd (_mm_mul_pd (w1Real, sumCD), _mm_mul_pd (w1Imag, swapped (sumCD)));
                const __m128d t1 = _mm_add_pd (_mm_mul_pd (w1Real, difCD), _mm_mul_pd (w1Imag, swapped (difCD)));

                // Multiplying t1 by ∓i (forward / inverse).
                const __m128d rotated = _mm_mul_pd (swapped (t1), rotation);

                _mm_storeu_pd (a, _mm_add_pd (sumAB, t0));
                _mm_storeu_pd (c, _mm_sub_pd (sumAB, t0));
                _mm_storeu_pd (b, _mm_add_pd (difAB, rotated));
                _mm_storeu_pd (d, _mm_sub_pd (difAB, rotated));
            }
        }
    }
#else
    for (; 4 * q <= points; q *= 4)
    {
        const std::size_t stride = size / (4 * q);

        for (std::size_t k = 0; k < q; ++k)
        {
            const double w1r = w[2 * (k * stride)], w1i = conjugate * w[2 * (k * stride) + 1];
            const double w2r = w[2 * (2 * k * stride)], w2i = conjugate * w[2 * (2 * k * stride) + 1];

            for (std::size_t g = 0; g < points; g += 4 * q)
            {
                double* a = x + 2 * (g + k);
                double* b = a + 2 * q;
                double* c = b + 2 * q;
                double* d = c + 2 * q;

                const double br = w2r * b[0] - w2i * b[1], bi = w2r * b[1] + w2i * b[0];
                const double dr = w2r * d[0] - w2i * d[1], di = w2r * d[1] + w2i * d[0];

                const double sumABr = a[0] + br, sumABi = a[1] + bi;
                const double difABr = a[0] - br, difABi = a[1] - bi;
                const double sumCDr = c[0] + dr, sumCDi = c[1] + di;
                const double difCDr = c[0] - dr, difCDi = c[1] - di;

                const double t0r = w1r * sumCDr - w1i * sumCDi, t0i = w1r * sumCDi + w1i * sumCDr;
                const double t1r = w1r * difCDr - w1i * difCDi, t1i = w1r * difCDi + w1i * difCDr;

                // Multiplying t1 by ∓i (forward / inverse).
                const double rotR = conjugate * t1i, rotI = -conjugate * t1r;

                a[0] = sumABr + t0r;
                a[1] = sumABi + t0i;
                c[0] = sumABr - t0r;
                c[1] = sumABi - t0i;
                b[0] = difABr + rotR;
                b[1] = difABi + rotI;
                d[0] = difABr - rotR;
                d[1] = difABi - rotI;
            }
        }
    }
#endif
}

void R4Fft::fft (const float* data, float* re, float* im)
{
    if (size == 0)
        return;

    const std::size_t points = size / 2;

    // The complex points in bit-reversed order, as the passes take them.
    for (std::size_t i = 0; i < points; ++i)
    {
        const auto j = static_cast<std::size_t> (ip[i]);
        buffer[2 * i] = static_cast<double> (data[2 * j]);
        buffer[2 * i + 1] = static_cast<double> (data[2 * j + 1]);
    }

    transformComplex (false);

    // Separate the spectra of the even and odd samples: X[k] = E[k] + W^k·O[k].
    const double* z = buffer.data();
    re[0] = static_cast<float> (z[0] + z[1]);
    im[0] = 0.0f;
    re[points] = static_cast<float> (z[0] - z[1]);
    im[points] = 0.0f;

    // Bins k and m − k share their terms: X[k] = E + W^k·O and X[m − k] = conj (E − W^k·O).
    for (std::size_t k = 1; 2 * k <= points; ++k)
    {
        const double zr = z[2 * k], zi = z[2 * k + 1];
        const double cr = z[2 * (points - k)], ci = -z[2 * (points - k) + 1];

        const double er = 0.5 * (zr + cr), ei = 0.5 * (zi + ci);
        const double or_ = 0.5 * (zi - ci), oi = -0.5 * (zr - cr);

        const double wr = w[2 * k], wi = w[2 * k + 1];
        const double tr = wr * or_ - wi * oi, ti = wr * oi + wi * or_;

        re[k] = static_cast<float> (er + tr);
        im[k] = static_cast<float> (ei + ti);
        re[points - k] = static_cast<float> (er - tr);
        im[points - k] = static_cast<float> (ti - ei);
    }
}

void R4Fft::ifft (float* data, const float* re, const float* im)
{
    if (size == 0)
        return;

    const std::size_t points = size / 2;
    double* z = buffer.data();

    // Rebuild the complex points z[j] = x[2j] + i·x[2j + 1]: Z[k] = E[k] + i·O[k].
    // Each point is written where the bit-reversed order the passes take puts it.
    const auto at = [this] (std::size_t k) { return 2 * static_cast<std::size_t> (ip[k]); };
    const double first = static_cast<double> (re[0]);
    const double last = static_cast<double> (re[points]);
    z[0] = 0.5 * (first + last);
    z[1] = 0.5 * (first - last);

    // Points k and m − k share their terms: Z[k] = E + i·O and Z[m − k] = conj (E) + i·conj (O).
    for (std::size_t k = 1; 2 * k <= points; ++k)
    {
        const double xr = re[k], xi = im[k];
        const double cr = re[points - k], ci = -static_cast<double> (im[points - k]);

        const double er = 0.5 * (xr + cr), ei = 0.5 * (xi + ci);
        const double dr = 0.5 * (xr - cr), di = 0.5 * (xi - ci);

        // O = (X[k] − conj X[m − k])·conj(W^k) / 2
        const double wr = w[2 * k], wi = -w[2 * k + 1];
        const double or_ = dr * wr - di * wi, oi = dr * wi + di * wr;

        z[at (k)] = er - oi;
        z[at (k) + 1] = ei + or_;
        z[at (points - k)] = er + oi;
        z[at (points - k) + 1] = or_ - ei;
    }

    transformComplex (true);

    const double scale = 2.0 / static_cast<double> (size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<float> (buffer[i] * scale);
}

} // namespace audiofft
