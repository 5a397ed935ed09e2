/*
 * Designs the delay's wet-path low- or high-pass with the Cookbook formulas. It keeps the raw
 * double coefficients and stores the a0-normalised float ones that process reads.
 */
#include "engine/dsp/ZDelayFilter.h"

#include "engine/dsp/ZBiquad.h"

#include <cmath>

void ZDelayFilter::design (int newType, double newFrequency, double sampleRate, double newQ, double newGainDb)
{
    if ((newType != 0 && newType != 1) || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || ! (newQ > 0.0)
        || ! std::isfinite (newQ))
        return;

    // A rejected call changes none of these. frequency keeps the requested value, so getFrequency
    // can differ from the limited one designed below; gainDb is stored but enters no coefficient.
    type = newType;
    frequency = static_cast<float> (newFrequency);
    q = static_cast<float> (newQ);
    gainDb = static_cast<float> (newGainDb);

    const double w0 = 2.0 * 3.14159265358979323846 * stableDesignFrequency (newFrequency, sampleRate) / sampleRate;
    const double cosW0 = std::cos (w0);
    alpha = std::sin (w0) / (2.0 * newQ);

    b0 = type == 0 ? (1.0 - cosW0) / 2.0 : (1.0 + cosW0) / 2.0;
    b1 = type == 0 ? 1.0 - cosW0 : -(1.0 + cosW0);
    b2 = b0;
    a0 = 1.0 + alpha;
    a1 = -2.0 * cosW0;
    a2 = 1.0 - alpha;

    coeffB0 = static_cast<float> (b0 / a0);
    coeffB1 = static_cast<float> (b1 / a0);
    coeffB2 = static_cast<float> (b2 / a0);
    coeffA1 = static_cast<float> (a1 / a0);
    coeffA2 = static_cast<float> (a2 / a0);
}
