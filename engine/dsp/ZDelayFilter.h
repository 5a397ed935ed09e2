#pragma once

#include "engine/SharedField.h"

#include <cstdint>

// The biquad of the delay's wet path: low-pass (type 0) or high-pass (type 1) in direct form I. Silent until the
// first design (all coefficients 0).
class ZDelayFilter
{
public:
    // Keeps the history. The frequency is limited below 0.49 of the sample rate so the section stays stable at any
    // rate; a type other than 0 or 1, or a rate or q that is not above 0, leaves the coefficients unchanged.
    void design (int type, double frequency, double sampleRate, double q, double gainDb);

    float process (float x) noexcept
    {
        const float y = coeffB0.load() * x + coeffB1.load() * x1 + coeffB2.load() * x2
                      - coeffA1.load() * y1 - coeffA2.load() * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void clearHistory() noexcept { y1 = y2 = x1 = x2 = 0.0f; }

    float getFrequency() const noexcept { return frequency; }

private:
    float frequency = 0.0f, q = 0.0f, gainDb = 0.0f;
    std::int32_t type = 1;
    double alpha = 0.0;
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0;
    SharedField<float> coeffB0 { 0.0f }, coeffB1 { 0.0f }, coeffB2 { 0.0f }, coeffA1 { 0.0f }, coeffA2 { 0.0f };
    float y1 = 0.0f, y2 = 0.0f, x1 = 0.0f, x2 = 0.0f;
};
