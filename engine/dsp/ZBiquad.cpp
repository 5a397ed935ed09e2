/*
 * Designs Audio EQ Cookbook sections into a ZBiquad's five shared coefficients, each divided by
 * a0. designBiquad rejects unusable arguments, limits the frequency through stableDesignFrequency,
 * computes the raw coefficients in double and passes them to store. store writes a pass-through
 * instead when any quotient is not finite in float. Peaking and shelf types go through
 * storeRounded, which rounds the raw values to float before dividing. The history is never touched
 * here.
 */
#include "engine/dsp/ZBiquad.h"

#include <algorithm>
#include <cmath>

namespace
{
    // b0 = 1 and the rest 0 make each output equal its input; the history keeps its values.
    void setPassThrough (ZBiquad& section)
    {
        section.b0 = 1.0f;
        section.b1 = 0.0f;
        section.b2 = 0.0f;
        section.a1 = 0.0f;
        section.a2 = 0.0f;
    }

    // The quotients are checked again after rounding, since a double quotient can be finite yet
    // beyond the float range.
    template <typename T>
    void store (ZBiquad& section, T b0, T b1, T b2, T a0, T a1, T a2)
    {
        // Gains so large that a coefficient overflows give no usable section.
        if (! std::isfinite (b0 / a0) || ! std::isfinite (b1 / a0) || ! std::isfinite (b2 / a0)
            || ! std::isfinite (static_cast<float> (a1 / a0)) || ! std::isfinite (static_cast<float> (a2 / a0))
            || ! std::isfinite (static_cast<float> (b0 / a0)) || ! std::isfinite (static_cast<float> (b1 / a0))
            || ! std::isfinite (static_cast<float> (b2 / a0)))
        {
            setPassThrough (section);
            return;
        }

        section.b0 = static_cast<float> (b0 / a0);
        section.b1 = static_cast<float> (b1 / a0);
        section.b2 = static_cast<float> (b2 / a0);
        section.a1 = static_cast<float> (a1 / a0);
        section.a2 = static_cast<float> (a2 / a0);
    }

    void storeRounded (ZBiquad& section, double b0, double b1, double b2, double a0, double a1, double a2)
    {
        // Each raw coefficient is rounded to float, so store then divides in float rather than
        // double.
        const auto f = [] (double v) { return static_cast<float> (v); };
        store<float> (section, f (b0), f (b1), f (b2), f (a0), f (a1), f (a2));
    }
}

double stableDesignFrequency (double frequency, double sampleRate) noexcept
{
    // std::clamp needs lower ≤ upper, which holds for any positive rate; both designers check the
    // rate before calling. Example: 48000 gives 1 to 23520 Hz, and 500 gives 0.5 to 245 Hz.
    const double upper = 0.49 * sampleRate;
    const double lower = std::min (1.0, 0.001 * sampleRate);

    // clamp would return a NaN unchanged; infinities clamp to the ends.
    if (std::isnan (frequency))
        return upper;

    return std::clamp (frequency, lower, upper);
}

void designBiquad (ZBiquad& section, int type, double frequency, double sampleRate, double q, double gainDb)
{
    const bool usesGain = type >= BiquadType::peaking;

    if (type < 0 || type > BiquadType::highShelf || ! std::isfinite (sampleRate) || sampleRate <= 0.0
        || ! std::isfinite (q) || q <= 0.0 || (usesGain && ! std::isfinite (gainDb)))
    {
        setPassThrough (section);
        return;
    }

    // The limit keeps w0 within (0, 0.98π), so alpha and 1 + alpha stay above 0. Example: 1000 Hz
    // at 48000 Hz with q 0.707 gives w0 ≈ 0.1309, cosW0 ≈ 0.99144 and alpha ≈ 0.0923, so the
    // low-pass b0 is 0.00428 / 1.0923 ≈ 0.00392.
    const double w0 = 2.0 * 3.14159265358979323846 * stableDesignFrequency (frequency, sampleRate) / sampleRate;
    const double cosW0 = std::cos (w0);
    const double sinW0 = std::sin (w0);
    const double alpha = sinW0 / (2.0 * q);

    switch (type)
    {
        case BiquadType::lowPass:
            store (section, (1.0 - cosW0) / 2.0, 1.0 - cosW0, (1.0 - cosW0) / 2.0, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            return;
        case BiquadType::highPass:
            store (section, (1.0 + cosW0) / 2.0, -(1.0 + cosW0), (1.0 + cosW0) / 2.0, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            return;
        case BiquadType::bandPassSkirt:
            store (section, sinW0 / 2.0, 0.0, -sinW0 / 2.0, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            return;
        case BiquadType::bandPassPeak:
            store (section, alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            return;
        case BiquadType::notch:
            store (section, 1.0, -2.0 * cosW0, 1.0, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            return;
        case BiquadType::allPass:
            store (section, 1.0 - alpha, -2.0 * cosW0, 1.0 + alpha, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            return;
        default:
            break;
    }

    // A is the square root of the linear gain: +6 dB gives A ≈ 1.4125. At 0 dB A = 1, and each of
    // the three designs below then has equal numerator and denominator.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double rootAlpha = 2.0 * std::sqrt (A) * alpha;

    if (type == BiquadType::peaking)
        storeRounded (section, 1.0 + alpha * A, -2.0 * cosW0, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cosW0, 1.0 - alpha / A);
    else if (type == BiquadType::lowShelf)
        storeRounded (section,
                      A * ((A + 1.0) - (A - 1.0) * cosW0 + rootAlpha),
                      2.0 * A * ((A - 1.0) - (A + 1.0) * cosW0),
                      A * ((A + 1.0) - (A - 1.0) * cosW0 - rootAlpha),
                      (A + 1.0) + (A - 1.0) * cosW0 + rootAlpha,
                      -2.0 * ((A - 1.0) + (A + 1.0) * cosW0),
                      (A + 1.0) + (A - 1.0) * cosW0 - rootAlpha);
    else
        storeRounded (section,
                      A * ((A + 1.0) + (A - 1.0) * cosW0 + rootAlpha),
                      -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW0),
                      A * ((A + 1.0) + (A - 1.0) * cosW0 - rootAlpha),
                      (A + 1.0) - (A - 1.0) * cosW0 + rootAlpha,
                      2.0 * ((A - 1.0) - (A + 1.0) * cosW0),
                      (A + 1.0) - (A - 1.0) * cosW0 - rootAlpha);
}
