/*
 * Builds the pitch-ratio and gain tables on the first call of lookupTables and hands back the same
 * object afterwards.
 */
#include "engine/LookupTables.h"

#include <cmath>

namespace
{
LookupTables buildLookupTables()
{
    LookupTables tables;
    // The index is c shifted by centsRange: c = -2400 fills entry 0, and c = 0 fills entry 2400
    // with ratio 1.
    for (int c = -LookupTables::centsRange; c <= LookupTables::centsRange; ++c)
        tables.pitchRatio[static_cast<std::size_t> (c + LookupTables::centsRange)]
            = std::pow (2.0f, static_cast<float> (c) / 1200.0f);

    // Attenuations only: d = 0 gives entry 6000 = 1, and d = -2000 gives 0.1 (-20 dB).
    for (int d = -LookupTables::hundredthsDbRange; d <= 0; ++d)
        tables.gain[static_cast<std::size_t> (d + LookupTables::hundredthsDbRange)]
            = std::pow (10.0f, static_cast<float> (d) / 2000.0f);
    return tables;
}
} // namespace

const LookupTables& lookupTables()
{
    static const LookupTables tables = buildLookupTables();
    return tables;
}
