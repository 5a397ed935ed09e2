#include "engine/dsp/ZLFO.h"

#include <cmath>

ZLFO::ZLFO()
{
    setWaveform (0);
    setRate (3.0f);
}

void ZLFO::setWaveform (int waveform)
{
    if (waveform < 0 || waveform > 4 || waveform == currentWaveform)
        return;

    // Refilled only when the shape changes, so an update that keeps the shape never disturbs a running tick.
    fillTable (waveform);
    currentWaveform = waveform;
}

void ZLFO::fillTable (int waveform)
{
    const float twoPi = 2.0f * 3.14159265358979f;
    const auto exponential = [] (int m) { return 2.0 * (std::exp (m / 128.0) - 1.0) / (std::exp (1.0) - 1.0) - 1.0; };

    for (int i = 0; i <= tableSize; ++i)
    {
        double value = 0.0;

        switch (waveform)
        {
            case 0:  value = i <= 64 ? i / 64.0 : (i <= 192 ? (128 - i) / 64.0 : (i - 256) / 64.0); break;
            case 1:  value = std::sin (static_cast<double> (static_cast<float> (i) / 256.0f * twoPi)); break;
            case 2:  value = i < tableSize ? 2.0 * i / 255.0 - 1.0 : -1.0; break;
            case 3:  value = (i < 128 || i == tableSize) ? 1.0 : -1.0; break;
            default: value = exponential (i <= 128 ? i : tableSize - i); break;
        }

        table[i] = static_cast<float> (value);
    }
}

void ZLFO::setSampleRate (float rate)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
}

void ZLFO::setRate (float hz)
{
    // Kept within the range of a 64-bit integer before the conversion; a rate that is not finite stops the phase.
    constexpr float limit = 4.611686e18f;
    float units = hz * 256.0f / sampleRate * 16777216.0f;

    if (! std::isfinite (units))
        units = 0.0f;

    units = units > limit ? limit : (units < -limit ? -limit : units);
    increment = static_cast<std::int32_t> (static_cast<std::uint32_t> (static_cast<std::uint64_t> (static_cast<std::int64_t> (units))));
}
