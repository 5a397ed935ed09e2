#pragma once

#include <cmath>

// The chorus's sine oscillator, its phase in radians.
class ZChorusLfo
{
public:
    void setFrequency (float hz) noexcept { frequency = hz; updateIncrement(); }
    void setSampleRate (double rate) noexcept { sampleRate = static_cast<float> (rate); updateIncrement(); }

    // A frequency or rate that gives no finite increment stops the oscillator.
    void updateIncrement() noexcept
    {
        increment = frequency * twoPi / sampleRate;

        if (! std::isfinite (increment))
            increment = 0.0f;
    }

    // sin of the phase before the step; the phase then stays within [0, 2 pi).
    float tick() noexcept
    {
        const float value = std::sin (phase);
        phase += increment;

        if (phase >= twoPi)
            phase -= twoPi;

        if (! (phase >= 0.0f && phase < twoPi))
            phase = wrapped (phase);

        return value;
    }

    float getFrequency() const noexcept { return frequency; }
    float getIncrement() const noexcept { return increment; }
    float getPhase() const noexcept { return phase; }

private:
    // Rates far beyond a sensible chorus, or running backwards, need more than one subtraction.
    float wrapped (float p) const noexcept
    {
        if (! std::isfinite (p))
            return 0.0f;

        p = std::fmod (p, twoPi);
        return p < 0.0f ? (p + twoPi < twoPi ? p + twoPi : 0.0f) : p;
    }

    float twoPi = 4.0f * std::acos (0.0f);
    float frequency = 440.0f;
    float phase = 0.0f;
    float sampleRate = 44100.0f;
    float increment = 440.0f * twoPi / 44100.0f;
};
