#pragma once

#include <array>

// The engine's precomputed pitch ratios and gains, built once per process and constant afterwards.
struct LookupTables
{
    static constexpr int centsRange = 2400;        // +-24 semitones in cents
    static constexpr int hundredthsDbRange = 6000; // -60 dB in hundredths

    // Entry c + 2400 = 2^(c / 1200) for c = -2400 ... 2400.
    std::array<float, 2 * centsRange + 1> pitchRatio {};
    // Entry d + 6000 = 10^(d / 2000) for d = -6000 ... 0: the gain of d / 100 dB.
    std::array<float, hundredthsDbRange + 1> gain {};
};

// The process's tables; the first call builds them (thread-safe), later calls only read.
const LookupTables& lookupTables();

// The three velocity curves of 128 entries: row 0 "Weak" (convex), row 1 "Normal" (concave, from 0.01),
// row 2 "Strong" (linear).
using VelocityCurveTable = std::array<std::array<float, 128>, 3>;
const VelocityCurveTable& velocityCurveTable();
