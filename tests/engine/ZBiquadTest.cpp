/*
 * Tests the biquad designer and the one-pole low-pass by their outputs and coefficients. Each
 * designed biquad is fed a unit impulse, and the magnitude response is taken from that impulse
 * response at chosen probe frequencies. It is then compared with the analog prototype, evaluated
 * at the prewarped frequency ratio that the bilinear transform maps each probe to. Other tests
 * drive sections with noise or with unusable arguments to check stability and pass-through. They
 * also check that redesign keeps the history, and that processFinite recovers from a non-finite
 * input. The one-pole tests rebuild its transfer function from its coefficient getters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "engine/dsp/ZBiquad.h"
#include "engine/dsp/ZOnePoleLowPass.h"

namespace
{
using Complex = std::complex<double>;
const double pi = 3.14159265358979323846;

// The analog prototype of each response, in s normalised to the centre frequency.
Complex prototype (int type, Complex s, double q, double gainDb)
{
    // A is the square root of the linear gain: 6 dB gives A ≈ 1.413, so the peaking response at s
    // = j is A² ≈ 1.995, which is 6 dB again.
    const double A = std::pow (10.0, gainDb / 40.0);
    // At s = j, which is f = f0, den reduces to j/q, so the low-pass magnitude there is q.
    const Complex den = s * s + s / q + 1.0;
    switch (type)
    {
        case BiquadType::lowPass:       return 1.0 / den;
        case BiquadType::highPass:      return s * s / den;
        case BiquadType::bandPassSkirt: return s / den;
        case BiquadType::bandPassPeak:  return (s / q) / den;
        case BiquadType::notch:         return (s * s + 1.0) / den;
        case BiquadType::allPass:       return (s * s - s / q + 1.0) / den;
        case BiquadType::peaking:       return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
        case BiquadType::lowShelf:
            return A * (s * s + (std::sqrt (A) / q) * s + A) / (A * s * s + (std::sqrt (A) / q) * s + 1.0);
        // Any type not matched above, highShelf included, takes the high-shelf form.
        default:
            return A * (A * s * s + (std::sqrt (A) / q) * s + 1.0) / (s * s + (std::sqrt (A) / q) * s + A);
    }
}

// Magnitude at f of the section's measured impulse response.
double measuredMagnitude (const std::vector<float>& impulseResponse, double f, double sampleRate)
{
    // A direct DFT of the finite impulse response at one frequency; it matches the true response
    // only once the response has decayed within its length.
    Complex sum = 0.0;
    for (std::size_t n = 0; n < impulseResponse.size(); ++n)
        sum += static_cast<double> (impulseResponse[n]) * std::polar (1.0, -2.0 * pi * f * static_cast<double> (n) / sampleRate);
    return std::abs (sum);
}

// The section must be freshly designed, with zero history, for this to be its impulse response.
std::vector<float> impulseResponseOf (ZBiquad& section, int length)
{
    std::vector<float> out (static_cast<std::size_t> (length));
    for (int n = 0; n < length; ++n)
        out[static_cast<std::size_t> (n)] = section.process (n == 0 ? 1.0f : 0.0f);
    return out;
}
} // namespace

TEST (DesignBiquad, EveryResponseMatchesItsAnalogPrototype)
{
    struct Case { int type; double f0; double sampleRate; double q; double gainDb; };
    const Case cases[] {
        { BiquadType::lowPass, 1000, 44100, 1.0, 0 },     { BiquadType::lowPass, 10010, 48000, 0.7071, 0 },
        { BiquadType::highPass, 1000, 44100, 1.0, 0 },    { BiquadType::highPass, 150, 48000, 0.7071, 0 },
        { BiquadType::bandPassSkirt, 2000, 48000, 2.0, 0 }, { BiquadType::bandPassSkirt, 500, 96000, 0.5, 0 },
        { BiquadType::bandPassPeak, 2000, 48000, 2.0, 0 },  { BiquadType::bandPassPeak, 8000, 44100, 0.8, 0 },
        { BiquadType::notch, 3000, 48000, 1.5, 0 },       { BiquadType::notch, 400, 44100, 0.7, 0 },
        { BiquadType::allPass, 1000, 48000, 1.0, 0 },
        { BiquadType::peaking, 1000, 48000, 1.0, 6 },     { BiquadType::peaking, 5000, 44100, 2.0, -12 },
        { BiquadType::lowShelf, 300, 48000, 0.7071, 6 },  { BiquadType::lowShelf, 1000, 44100, 1.0, -9 },
        { BiquadType::highShelf, 4000, 48000, 0.7071, 6 }, { BiquadType::highShelf, 2000, 96000, 1.0, -9 },
    };
    // 50.0 is a marker read at the next step as an absolute 50 Hz rather than 50 times f0; 0.0
    // probes DC.
    const double probes[] { 0.0, 50.0, 0.5, 0.9, 1.0, 1.1, 2.0, 5.0 }; // multiples of f0; 50 Hz is absolute

    for (const auto& c : cases)
    {
        ZBiquad section;
        designBiquad (section, c.type, c.f0, c.sampleRate, c.q, c.gainDb);
        // 32,768 samples, long enough for these responses to decay below the test tolerance.
        const auto response = impulseResponseOf (section, 1 << 15);

        for (double probe : probes)
        {
            const double f = probe == 50.0 ? 50.0 : probe * c.f0;
            // Skips probes at or above 48% of the rate, where tan grows steeply; for example, 5 ×
            // 10,010 Hz is 50,050 Hz, beyond 23,040 Hz at 48 kHz.
            if (f >= 0.48 * c.sampleRate)
                continue;

            // The bilinear-transform frequency ratio: s is exactly j when f equals f0, and 0 at
            // DC.
            const Complex s (0.0, std::tan (pi * f / c.sampleRate) / std::tan (pi * c.f0 / c.sampleRate));
            const double expected = std::abs (prototype (c.type, s, c.q, c.gainDb));
            // The tolerance is 5e-4 absolute plus 0.1% of the expected magnitude, so deep notch
            // dips are held to the absolute part.
            EXPECT_NEAR (measuredMagnitude (response, f, c.sampleRate), expected, 5e-4 + 1e-3 * expected)
                << "type " << c.type << " f0 " << c.f0 << " at " << f << " Hz";
        }
    }
}

// Each section is driven with 10 seconds of seeded noise, and its output must stay under 100; an
// unstable section would grow without bound.
TEST (DesignBiquad, DesignsAboveNyquistStayStable)
{
    // 20 kHz is above half of these rates; an unlimited design would have poles outside the unit circle.
    for (double sampleRate : { 22050.0, 32000.0, 39000.0 })
        for (double frequency : { 20000.0, 1.0e9, -500.0, std::numeric_limits<double>::quiet_NaN() })
            for (int type : { BiquadType::lowPass, BiquadType::highPass })
            {
                ZBiquad section;
                designBiquad (section, type, frequency, sampleRate, 1.0, 0.0);
                // Reseeded for every section, so every case sees the same noise.
                std::mt19937 random (7);
                std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
                float peak = 0.0f;
                for (int n = 0; n < 10 * static_cast<int> (sampleRate); ++n)
                    peak = std::max (peak, std::abs (section.process (noise (random))));
                EXPECT_LT (peak, 100.0f) << type << " at " << frequency << " / " << sampleRate;
            }
}

// Every case must give back each input exactly, as a pass-through would.
TEST (DesignBiquad, UnusableArgumentsGiveAPassThrough)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { int type; double sampleRate; double q; double gainDb; };
    // Covers types 9 and -1, a zero or NaN sample rate, zero or negative q, a NaN gain and a 1e6
    // dB gain.
    const Case cases[] {
        { 9, 48000, 1, 0 }, { -1, 48000, 1, 0 }, { 0, 0, 1, 0 }, { 0, nan, 1, 0 }, { 1, 48000, 0, 0 },
        { 1, 48000, -2, 0 }, { 6, 48000, 1, nan }, { 7, 48000, 1, 1.0e6 },
    };

    for (const auto& c : cases)
    {
        ZBiquad section;
        designBiquad (section, c.type, 1000.0, c.sampleRate, c.q, c.gainDb);
        for (float x : { 0.25f, -1.0f, 0.5f })
            EXPECT_EQ (section.process (x), x) << c.type << " " << c.sampleRate << " " << c.q << " " << c.gainDb;
    }
}

// Redesigning with the same parameters must leave the state alone; if it cleared the history, the
// zero-input tail would be silent and differ from the reference.
TEST (DesignBiquad, RedesignKeepsTheHistory)
{
    ZBiquad redesigned, reference;
    designBiquad (redesigned, BiquadType::lowPass, 1000.0, 48000.0, 1.0, 0.0);
    designBiquad (reference, BiquadType::lowPass, 1000.0, 48000.0, 1.0, 0.0);

    for (int n = 0; n < 10; ++n)
        EXPECT_EQ (redesigned.process (1.0f), reference.process (1.0f));

    designBiquad (redesigned, BiquadType::lowPass, 1000.0, 48000.0, 1.0, 0.0);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ (redesigned.process (0.0f), reference.process (0.0f));
}

// After a NaN and an infinity, processFinite must return 0 and afterwards behave like a fresh
// section, so both non-finite inputs must leave no trace in the state.
TEST (ZBiquad, ProcessFiniteRecoversFromANotANumberInput)
{
    ZBiquad section;
    designBiquad (section, BiquadType::lowPass, 1000.0, 48000.0, 1.0, 0.0);
    EXPECT_EQ (section.processFinite (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (section.processFinite (std::numeric_limits<float>::infinity()), 0.0f);

    ZBiquad fresh;
    designBiquad (fresh, BiquadType::lowPass, 1000.0, 48000.0, 1.0, 0.0);
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ (section.processFinite (0.5f), fresh.process (0.5f));
}

TEST (ZOnePoleLowPass, CornerIsThreeDecibelsDownAtThePrewarpedCutoff)
{
    struct Case { float cutoff; float sampleRate; };
    const Case cases[] { { 22050, 352800 }, { 1000, 44100 }, { 5000, 48000 }, { 24000, 384000 } };

    for (const auto& c : cases)
    {
        ZOnePoleLowPass filter;
        filter.design (c.cutoff, c.sampleRate);
        // The unit-circle point at the cutoff, used to evaluate H(z) = (b0 + b1 z⁻¹) / (1 + a1
        // z⁻¹).
        const auto z = std::polar (1.0, 2.0 * pi * c.cutoff / c.sampleRate);
        const auto h = (static_cast<double> (filter.getB0()) + static_cast<double> (filter.getB1()) / z)
                     / (1.0 + static_cast<double> (filter.getA1()) / z);
        // -3.0103 dB is half power.
        EXPECT_NEAR (20.0 * std::log10 (std::abs (h)), -3.0103, 1e-3) << c.cutoff << " / " << c.sampleRate;
        // At z = 1 the same expression gives the DC gain, which must be unity.
        EXPECT_NEAR ((filter.getB0() + filter.getB1()) / (1.0 + filter.getA1()), 1.0, 1e-6);
        EXPECT_NEAR (filter.getB0() - filter.getB1(), 0.0, 1e-9); // zero at Nyquist
    }

    ZOnePoleLowPass filter;
    filter.design (22050.0f, 352800.0f);
    // 22,050 / 352,800 is 1/16, so π·fc/fs is π/16 and c = cot(π/16) ≈ 5.027, giving b0 ≈ 0.166
    // and a1 ≈ -0.668.
    const double c = 1.0 / std::tan (pi / 16.0);
    EXPECT_NEAR (filter.getB0(), 1.0 / (1.0 + c), 1e-6);
    EXPECT_NEAR (filter.getA1(), (1.0 - c) / (1.0 + c), 1e-6);
}

// Unlike ZBiquad's redesign, design here must reset the state: after 50 samples of input, a
// redesigned filter must match a fresh one.
TEST (ZOnePoleLowPass, DesignClearsTheHistory)
{
    ZOnePoleLowPass used, fresh;
    used.design (1000.0f, 48000.0f);
    for (int n = 0; n < 50; ++n)
        used.process (1.0f);

    used.design (1000.0f, 48000.0f);
    fresh.design (1000.0f, 48000.0f);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ (used.process (0.3f), fresh.process (0.3f));
}
