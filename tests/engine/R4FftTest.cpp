/*
 * Tests audiofft::R4Fft against a direct long-double DFT computed here. makeSignal builds five
 * signals for each power-of-two length from 2 to 8192. naiveDft gives the reference bins 0 to n/2.
 * The parameterised test compares the forward output within a tolerance scaled by the spectrum's
 * level and the length, then checks that the inverse restores the input. Two further tests
 * reinitialise one object through several lengths including 0, and check that unsupported lengths
 * leave getSize at 0 and fft writing nothing.
 */
#include "engine/dsp/audiofft/R4Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using Spectrum = std::vector<std::complex<long double>>;

// Bins 0 .. n/2 of the unscaled DFT, summed in long double with exact angle reduction.
Spectrum naiveDft (const std::vector<float>& x)
{
    const std::size_t n = x.size();
    std::vector<long double> cosTable (n), sinTable (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const long double angle = 2.0L * std::numbers::pi_v<long double> * static_cast<long double> (i) / static_cast<long double> (n);
        cosTable[i] = std::cos (angle);
        sinTable[i] = std::sin (angle);
    }

    Spectrum result (n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        long double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j)
        {
            // Example: n = 8, j = 5, k = 3 gives 15 % 8 = 7, the same angle as 15 · 2π / 8 but
            // read from the table; for n up to 8192, j * k stays far below the size_t limit.
            const std::size_t a = (j * k) % n;
            re += x[j] * cosTable[a];
            // Subtracting the sine term gives the forward transform's negative exponent, the
            // convention the fft output is compared against.
            im -= x[j] * sinTable[a];
        }
        result[k] = { re, im };
    }
    return result;
}

enum class Signal { impulse, constant, alternating, noise, lateImpulse };

std::vector<float> makeSignal (Signal kind, std::size_t n)
{
    std::vector<float> x (n, 0.0f);
    // The seed depends on n, so each length gets its own noise, yet the same noise on every run.
    std::mt19937 rng (static_cast<unsigned> (n) * 7919u + 11u);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    for (std::size_t i = 0; i < n; ++i)
    {
        switch (kind)
        {
            case Signal::impulse:     x[i] = i == 0 ? 1.0f : 0.0f; break;
            case Signal::constant:    x[i] = 1.0f; break;
            case Signal::alternating: x[i] = i % 2 == 0 ? 1.0f : -1.0f; break;
            case Signal::noise:       x[i] = uniform (rng); break;
            case Signal::lateImpulse: x[i] = i == n - 1 ? 1.0f : 0.0f; break;
        }
    }
    return x;
}

struct FftCase
{
    std::size_t size;
    Signal signal;
};

class R4FftAgainstDft : public ::testing::TestWithParam<FftCase> {};

TEST_P (R4FftAgainstDft, MatchesNaiveDftAndRoundTrips)
{
    const auto [n, signal] = GetParam();
    const auto x = makeSignal (signal, n);
    const auto reference = naiveDft (x);

    audiofft::R4Fft transform;
    transform.init (n);
    ASSERT_EQ (transform.getSize(), n);

    // Filled with 99, so a bin fft fails to write fails the comparison instead of passing by
    // accident.
    std::vector<float> re (n / 2 + 1, 99.0f), im (n / 2 + 1, 99.0f);
    transform.fft (x.data(), re.data(), im.data());

    long double energy = 0;
    for (const auto& bin : reference)
        energy += std::norm (bin);
    // The rms over the n/2 + 1 reference bins; for example, a length-8 impulse has every bin equal
    // to 1, so the rms is 1.
    const long double rmsReference = std::sqrt (energy / static_cast<long double> (reference.size()));

    // Error relative to the spectrum's rms level: single-precision output rounding dominates.
    const double tolerance = 2e-6 * static_cast<double> (std::max (rmsReference, 1.0L)) * std::sqrt (std::log2 (double (n)) + 1.0);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR (re[k], static_cast<double> (reference[k].real()), tolerance) << "bin " << k;
        EXPECT_NEAR (im[k], static_cast<double> (reference[k].imag()), tolerance) << "bin " << k;
    }
    // The DC and Nyquist bins of a real input are real, and fft must write exactly zero there, not
    // just a value within tolerance.
    EXPECT_EQ (im[0], 0.0f);
    EXPECT_EQ (im[n / 2], 0.0f);

    // The inverse ignores the imaginary parts of the DC and Nyquist bins.
    im[0] = 123.0f;
    im[n / 2] = -321.0f;
    std::vector<float> back (n, 99.0f);
    // back starts at 99, so unwritten samples show; matching x within 2e-6 means ifft includes the
    // 1/n scaling.
    transform.ifft (back.data(), re.data(), im.data());
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR (back[i], x[i], 2e-6) << "sample " << i;
}

std::vector<FftCase> fftCases()
{
    std::vector<FftCase> cases;
    // Thirteen lengths (2, 4, …, 8192) times five signals give 65 cases.
    for (std::size_t n = 2; n <= 8192; n *= 2)
        for (auto signal : { Signal::impulse, Signal::constant, Signal::alternating, Signal::noise, Signal::lateImpulse })
            cases.push_back ({ n, signal });
    return cases;
}

std::string fftCaseName (const ::testing::TestParamInfo<FftCase>& param)
{
    // The enum value indexes this array, so its order must match the Signal enumerators; names
    // come out like Noise_1024.
    static const char* const signalNames[] = { "Impulse", "Constant", "Alternating", "Noise", "LateImpulse" };
    return std::string (signalNames[static_cast<int> (param.param.signal)]) + "_" + std::to_string (param.param.size);
}

INSTANTIATE_TEST_SUITE_P (Sizes, R4FftAgainstDft, ::testing::ValuesIn (fftCases()), fftCaseName);

// Forward then inverse through every length in turn, on one object, including a release with init (0).
TEST (R4Fft, ReinitialisingChangesLengthAndKeepsResultsRight)
{
    audiofft::R4Fft transform;
    // Repeats 256 to reinitialise at the same length, jumps to 8192, releases with 0 before
    // reusing 256, and drops from 16 back to 8192.
    const std::size_t lengths[] = { 256, 256, 8192, 0, 256, 16, 8192 };

    for (const auto n : lengths)
    {
        transform.init (n);
        ASSERT_EQ (transform.getSize(), n);
        if (n == 0)
            continue;

        const auto x = makeSignal (Signal::noise, n);
        std::vector<float> re (n / 2 + 1), im (n / 2 + 1), back (n);
        transform.fft (x.data(), re.data(), im.data());

        double sum = 0;
        for (const float v : x)
            sum += v;
        // Bin 0 is the unscaled sum of the input; 1e-3 allows for single-precision accumulation
        // over up to 8192 noise samples.
        EXPECT_NEAR (re[0], sum, 1e-3);

        transform.ifft (back.data(), re.data(), im.data());
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR (back[i], x[i], 2e-6) << "length " << n << " sample " << i;
    }
}

TEST (R4Fft, UnsupportedLengthsLeaveTheTransformEmpty)
{
    // None of these is a power of two (6144 is 3 · 2048); init (256) first checks that a failed
    // init empties a transform that was valid before.
    for (const std::size_t n : { std::size_t (1), std::size_t (3), std::size_t (100), std::size_t (6144) })
    {
        audiofft::R4Fft transform;
        transform.init (256);
        transform.init (n);
        EXPECT_EQ (transform.getSize(), 0u) << n;

        // With size 0, fft must return without touching the single-value buffers, so re stays 7
        // and im stays 9.
        float sample = 5.0f, re = 7.0f, im = 9.0f;
        transform.fft (&sample, &re, &im);
        EXPECT_EQ (re, 7.0f);
        EXPECT_EQ (im, 9.0f);
    }
}

} // namespace
