#pragma once

// First-order low-pass from the bilinear transform of 1 / (1 + s/wa), with the corner pre-warped.
class ZOnePoleLowPass
{
public:
    ZOnePoleLowPass() { design (22050.0f, 44100.0f); }

    // Computes all coefficients and clears the history.
    void design (float cutoff, float sampleRate);

    float process (float x) noexcept
    {
        const float y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    float getB0() const noexcept { return b0; }
    float getB1() const noexcept { return b1; }
    float getA1() const noexcept { return a1; }

private:
    float a0Raw = 0.0f, a1Raw = 0.0f, b0Raw = 0.0f, b1Raw = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, a1 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};
