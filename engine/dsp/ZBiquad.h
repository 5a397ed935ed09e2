#pragma once

#include "engine/SharedField.h"

// A second-order section in direct form I. The coefficients are already divided by a0; they are shared fields
// because a design may run on another thread while the audio thread processes (one sample may then mix old and new
// coefficients). The history belongs to the audio thread and is cleared only by the owner.
struct ZBiquad
{
    SharedField<float> b0 { 0.0f }, b1 { 0.0f }, b2 { 0.0f };
    SharedField<float> a1 { 0.0f }, a2 { 0.0f };
    float y1 = 0.0f, y2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f;

    float process (float x) noexcept
    {
        const float y = b0.load() * x + b1.load() * x1 + b2.load() * x2 - a1.load() * y1 - a2.load() * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // As process, but an output that is not finite (a not-a-number input) clears the history and gives 0, so the
    // section recovers at the next sample instead of holding the fault for good.
    float processFinite (float x) noexcept
    {
        const float y = process (x);

        if (y - y == 0.0f)
            return y;

        clearHistory();
        return 0.0f;
    }

    void clearHistory() noexcept { y1 = y2 = x1 = x2 = 0.0f; }
};

namespace BiquadType
{
    enum : int { lowPass = 0, highPass = 1, bandPassSkirt = 2, bandPassPeak = 3, notch = 4, allPass = 5,
                 peaking = 6, lowShelf = 7, highShelf = 8 };
}

// Limits a design frequency to a range where the section is stable: below 0.49 of the sample rate and above 0
// (at most 1 Hz, or lower where the rate leaves no room). A value that is not a number gives the upper limit.
double stableDesignFrequency (double frequency, double sampleRate) noexcept;

// Audio EQ Cookbook responses 0 to 8 (BiquadType). Writes the five coefficients only. A type outside 0 to 8, or a
// sample rate, q or gain that cannot give a stable section (not finite, or not above 0), writes a pass-through.
void designBiquad (ZBiquad& section, int type, double frequency, double sampleRate, double q, double gainDb);
