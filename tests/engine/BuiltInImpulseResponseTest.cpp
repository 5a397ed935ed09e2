/*
 * Checks the fixed impulse response that the engine carries built in: its length, that every
 * sample lies on a grid of 1/32768 steps, where its single peak sits, how its energy falls off
 * window by window, and where its tail drops below 10^-6. Each test copies the samples into
 * doubles through builtIn() first.
 */
#include "engine/dsp/BuiltInImpulseResponse.h"
#include "engine/dsp/fftconvolver/Convolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<double> builtIn()
{
    const float* h = BuiltInImpulseResponse::data();
    return std::vector<double> (h, h + BuiltInImpulseResponse::length);
}

TEST (BuiltInImpulseResponse, LengthGridAndPeak)
{
    ASSERT_EQ (BuiltInImpulseResponse::length, 4352u);
    const auto h = builtIn();

    for (std::size_t i = 0; i < h.size(); ++i)
    {
        // Multiplying a float by 32768 is exact in double, so the product is a whole number only
        // when the sample is a multiple of 1/32768.
        const double steps = h[i] * 32768.0;
        ASSERT_EQ (steps, std::round (steps)) << "sample " << i << " is off the 1/32768 grid";
        ASSERT_LT (std::abs (h[i]), 1.0) << "sample " << i;
    }

    // Sample 16 is the peak: about 0.988, and strictly larger in magnitude than every other
    // sample, so no other sample ties it.
    EXPECT_NEAR (std::abs (h[16]), 0.988, 0.001);
    for (std::size_t i = 0; i < h.size(); ++i)
    {
        if (i == 16)
            continue;
        ASSERT_LT (std::abs (h[i]), std::abs (h[16])) << "sample " << i << " reaches the peak";
    }
}

TEST (BuiltInImpulseResponse, EnergyDecaysAndSitsInTheFirst512Samples)
{
    const auto h = builtIn();

    std::vector<double> windowEnergy;
    // The 4352 samples split into eight full windows of 512 and a ninth of 256.
    for (std::size_t start = 0; start < h.size(); start += 512)
    {
        double e = 0;
        for (std::size_t i = start; i < std::min (start + 512, h.size()); ++i)
            e += h[i] * h[i];
        windowEnergy.push_back (e);
    }

    double total = 0;
    for (const double e : windowEnergy)
        total += e;
    EXPECT_GE (windowEnergy[0] / total, 0.99);

    // Each window may hold no more energy than the one before it.
    for (std::size_t w = 1; w < windowEnergy.size(); ++w)
        EXPECT_LE (windowEnergy[w], windowEnergy[w - 1]) << "window " << w;
}

TEST (BuiltInImpulseResponse, TailEndsAt4274UsedSamples)
{
    const auto h = builtIn();

    EXPECT_GE (std::abs (h[4273]), 0.000001);
    for (std::size_t i = 4274; i < h.size(); ++i)
        ASSERT_LT (std::abs (h[i]), 0.000001) << "sample " << i;

    // The convolver's trimmed length must be one past index 4273, the last sample at or above
    // 10^-6.
    EXPECT_EQ (fftconvolver::significantLength (BuiltInImpulseResponse::data(), BuiltInImpulseResponse::length), 4274u);
}

} // namespace
