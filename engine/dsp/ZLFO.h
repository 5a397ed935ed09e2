#pragma once

#include "engine/SharedField.h"

#include <cmath>
#include <cstdint>

// The instrument's free-running low-frequency oscillator: one period of a waveform in a 256-point table (plus a
// guard point repeating the first), read with an 8.24 fixed-point phase and linear interpolation.
// tick runs on the audio thread while setRate and setWaveform may run on any thread: the increment and the table
// points are shared fields, so a reader sees each of them either old or new.
class ZLFO
{
public:
    static constexpr int tableSize = 256;

    ZLFO();
    virtual ~ZLFO() = default;

    // 0 triangle, 1 sine, 2 saw, 3 square, 4 exponential; any other value keeps the current table.
    void setWaveform (int waveform);

    // A rate that is not above 0 (or not a number) gives 44,100. The increment follows at the next setRate.
    void setSampleRate (float rate);

    // Cycles per second at the stored sample rate; a negative rate runs the phase backwards.
    void setRate (float hz);

    // The interpolated value at the current phase; then the phase advances.
    float tick() noexcept
    {
        const std::uint32_t p = phase;
        const std::uint32_t i = p >> 24;
        const float f = static_cast<float> (p & 0xFFFFFFu) * (1.0f / 16777216.0f);
        phase = p + static_cast<std::uint32_t> (increment.load());
        return (1.0f - f) * table[i].load() + f * table[i + 1].load();
    }

    // The depth with which the Pitch and Expression targets use the oscillator (semitones per unit, or a factor):
    // the setting, 0 when it is not finite. Those targets bound what they derive from it.
    static float usableDepth (float depth) noexcept { return std::isfinite (depth) ? depth : 0.0f; }

    // The depth of the Pan target, limited to -1 .. 1 so that the pan it sets stays within the pan's range; 0 when
    // it is not a number.
    static float usablePanDepth (float depth) noexcept { return depth >= -1.0f ? (depth <= 1.0f ? depth : 1.0f) : (depth < -1.0f ? -1.0f : 0.0f); }

    float getSampleRate() const noexcept { return sampleRate; }
    std::int32_t getIncrement() const noexcept { return increment; }
    std::uint32_t getPhase() const noexcept { return phase; }
    void setPhase (std::uint32_t newPhase) noexcept { phase = newPhase; }
    float getTableValue (int index) const noexcept { return table[index]; }

private:
    void fillTable (int waveform);

    SharedField<float> sampleRate { 44100.0f };
    std::uint32_t phase = 0;
    SharedField<std::int32_t> increment { 0 };
    SharedField<float> table[tableSize + 1];
    SharedField<std::int32_t> currentWaveform { -1 };
};
