/*
 * Computes the bilinear low-pass with c = cot(pi × cutoff / sampleRate), b0 = b1 = 1 / (1 + c) and
 * a1 = (1 - c) / (1 + c), and clears the history.
 */
#include "engine/dsp/ZOnePoleLowPass.h"

#include <cmath>

void ZOnePoleLowPass::design (float cutoff, float sampleRate)
{
    const float angle = 2.0f * 3.14159265358979f * cutoff * (1.0f / sampleRate) * 0.5f;
    const float c = static_cast<float> (1.0 / std::tan (static_cast<double> (angle)));

    b0Raw = 1.0f;
    b1Raw = 1.0f;
    a0Raw = 1.0f + c;
    a1Raw = 1.0f - c;
    b0 = 1.0f / (1.0f + c);
    b1 = b0;
    a1 = (1.0f - c) / (1.0f + c);
    x1 = 0.0f;
    y1 = 0.0f;
}
