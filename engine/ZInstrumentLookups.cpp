#include <algorithm>
#include <cmath>

#include "engine/LookupTables.h"
#include "engine/ZInstrument.h"

// The table index comes from the argument scaled in single precision and truncated toward zero: s * 100 for
// whole cents, dB * 100 for hundredths of a decibel.

float ZInstrument::semitonesToRatio (float semitones) noexcept
{
    if (semitones >= -24.0f && semitones <= 24.0f)
    {
        const auto cents = static_cast<int> (semitones * 100.0f);
        return lookupTables().pitchRatio[static_cast<std::size_t> (cents + LookupTables::centsRange)];
    }
    return std::pow (2.0f, semitones / 12.0f);
}

float ZInstrument::decibelsToGain (float decibels) noexcept
{
    if (decibels >= -60.0f && decibels <= 0.0f)
    {
        const auto hundredths = static_cast<int> (decibels * 100.0f);
        return lookupTables().gain[static_cast<std::size_t> (hundredths + LookupTables::hundredthsDbRange)];
    }
    return std::pow (10.0f, decibels / 20.0f);
}

float ZInstrument::velocityCurveValue (int curve, std::uint8_t velocity) noexcept
{
    // Curve 0 is "Normal" (row 1), 2 "Strong" (row 2), anything else "Weak" (row 0). The rows hold velocities
    // 0 ... 127; a larger byte reads the last entry.
    const std::size_t row = curve == 0 ? 1 : (curve == 2 ? 2 : 0);
    return velocityCurveTable()[row][std::min<std::size_t> (velocity, 127)];
}
