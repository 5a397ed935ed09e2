/*
 * Builds, on first use, three 128-entry velocity curves indexed by velocity 0 to 127, each giving
 * a gain from 0 to 1.
 */
#include <cmath>
#include <cstdint>

#include "engine/LookupTables.h"

namespace
{
// Numerators over 300 of the "Normal" curve.
constexpr std::uint16_t normalCurveNumerators[128] {
    3,   7,   14,  20,  27,  33,  39,  45,  51,  56,  61,  67,  72,  77,  81,  86,
    91,  95,  100, 104, 108, 112, 116, 120, 124, 127, 131, 134, 138, 141, 145, 148,
    151, 154, 157, 160, 163, 166, 169, 171, 174, 177, 179, 182, 184, 187, 189, 192,
    194, 196, 198, 201, 203, 205, 207, 209, 211, 213, 215, 217, 219, 221, 222, 224,
    226, 228, 230, 231, 233, 235, 236, 238, 239, 241, 242, 244, 245, 247, 248, 250,
    251, 252, 254, 255, 256, 258, 259, 260, 262, 263, 264, 265, 266, 268, 269, 270,
    271, 272, 273, 274, 275, 276, 277, 279, 280, 281, 282, 283, 284, 285, 285, 286,
    287, 288, 289, 290, 291, 292, 293, 294, 294, 295, 296, 297, 298, 299, 299, 300,
};

VelocityCurveTable buildVelocityCurves()
{
    VelocityCurveTable rows {};
    for (std::size_t v = 0; v < 128; ++v)
    {
        const double x = static_cast<double> (v + 1) / 128.0;
        // Row 0 is 1 - sqrt(1 - x²) with x = (v + 1) / 128: v = 63 gives x = 0.5 and about 0.134,
        // v = 127 gives 1; v = 0 is forced to 0.
        rows[0][v] = v == 0 ? 0.0f : static_cast<float> (1.0 - std::sqrt (1.0 - x * x));
        // The numerators run from 3 to 300, so row 1 goes from 0.01 to 1.
        rows[1][v] = static_cast<float> (normalCurveNumerators[v]) / 300.0f;
        rows[2][v] = static_cast<float> (v) / 127.0f;
    }
    return rows;
}
} // namespace

const VelocityCurveTable& velocityCurveTable()
{
    static const VelocityCurveTable rows = buildVelocityCurves();
    return rows;
}
