#include "engine/dsp/BuiltInImpulseResponse.h"
#include "engine/dsp/ZDistortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Drive, gain and mix held until every ramp has arrived (the rack calls setDrive on each update).
void settle (ZDistortion& unit, float drive, float gain, float mix, double rate)
{
    unit.setGain (gain);
    unit.setMix (mix);
    for (int i = 0; i < 500; ++i)
        unit.setDrive (drive, rate);
    float silence = 0.0f;
    for (int i = 0; i < 500; ++i)
        unit.processOverdrive (silence = 0.0f);
}

// The diode curve, solved by bisection, independent of the table.
double diodeCurve (double x)
{
    x = std::clamp (x, -4.5, 4.5);
    double lo = -1.0, hi = 1.0;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (mid + 0.02 * std::sinh (mid / 0.026) < x ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The gain stage's circuit: a non-inverting op-amp stage with R2 ∥ C2 in the feedback and R1 + C1 to ground.
std::complex<double> analogGainStage (double drive, std::complex<double> s)
{
    const double r1 = (1.0 - drive) * 1e6 + 4700.0, c1 = 47e-9, r2 = 1e6, c2 = 10e-12;
    const std::complex<double> feedback = r2 / (1.0 + s * r2 * c2);
    const std::complex<double> ground = r1 + 1.0 / (s * c1);
    return 1.0 + feedback / ground;
}

std::complex<double> digitalGainStage (const std::array<float, 6>& c, double omega)
{
    const std::complex<double> z1 = std::polar (1.0, -omega), z2 = z1 * z1;
    return (double (c[0]) + double (c[1]) * z1 + double (c[2]) * z2) / (double (c[3]) + double (c[4]) * z1 + double (c[5]) * z2);
}

//==============================================================================
struct StageCase { float drive; double rate; };

class GainStageDesign : public ::testing::TestWithParam<StageCase> {};

// The bilinear image (without pre-warping) of the circuit at 8 times the rate: the digital response at ω equals the
// analogue one at s = j·K·tan (ω/2), K = 16·rate.
TEST_P (GainStageDesign, MatchesTheCircuitThroughTheBilinearMap)
{
    const auto [drive, rate] = GetParam();
    ZDistortion unit;
    for (int i = 0; i < 500; ++i)
        unit.setDrive (drive, rate);
    ASSERT_EQ (unit.getSampleRate(), static_cast<float> (rate));

    const auto coefficients = unit.getToneCoefficients();
    const double k = 16.0 * rate;
    for (const double hz : { 5.0, 20.0, 100.0, 700.0, 3000.0, 15000.0, 0.45 * rate })
    {
        const double omega = 2.0 * std::numbers::pi * hz / (8.0 * rate);
        const auto expected = analogGainStage (drive, std::complex<double> (0.0, k * std::tan (omega / 2.0)));
        const auto actual = digitalGainStage (coefficients, omega);
        EXPECT_NEAR (std::abs (actual - expected) / std::abs (expected), 0.0, 0.01) << hz << " Hz: " << actual << " vs " << expected;
    }
    EXPECT_NEAR (std::abs (digitalGainStage (coefficients, 0.0)), 1.0, 0.01) << "DC gain";
}

const StageCase stageCases[] = {
    { 0.0f, 44100 },
    { 0.5f, 44100 },
    { 0.9f, 44100 },
    { 1.0f, 44100 },
    { 0.0f, 48000 },
    { 1.0f, 48000 },
    { 0.9f, 96000 },
    { 0.3f, 22050 },
    { 0.7f, 8000 },
};

INSTANTIATE_TEST_SUITE_P (Table, GainStageDesign, ::testing::ValuesIn (stageCases));

// A second-order section is stable when a0 > |a2| and a0 ± a1 + a2 > 0. The single-precision coefficients must keep
// that for every drive and every rate, including rates far outside the usual.
TEST (GainStageDesign, StaysStableForEveryDriveAndRate)
{
    const double rates[] = { -1.0, 0.0, 1.0, 999.0, 1000.0, 8000.0, 44100.0, 96000.0, 176400.0, 192000.0,
                             352800.0, 384000.0, 768000.0, 1e9, std::numeric_limits<double>::infinity() };
    ZDistortion unit;
    for (const double rate : rates)
    {
        for (int step = 0; step <= 1000; ++step)
        {
            unit.setDrive (static_cast<float> (step) / 1000.0f, rate);
            unit.setDrive (static_cast<float> (step) / 1000.0f, rate); // the ramp moves, so this designs again
            const auto c = unit.getToneCoefficients();
            const double a0 = c[3], a1 = c[4], a2 = c[5];
            ASSERT_GT (a0 + a1 + a2, 0.0) << "rate " << rate << ", drive " << step / 1000.0;
            ASSERT_GT (a0 - a1 + a2, 0.0) << "rate " << rate << ", drive " << step / 1000.0;
            ASSERT_GT (a0, std::abs (a2)) << "rate " << rate << ", drive " << step / 1000.0;
        }
        ASSERT_GE (unit.getSampleRate(), ZDistortion::minimumDesignRate);
        ASSERT_LE (unit.getSampleRate(), ZDistortion::maximumDesignRate);
    }
}

// The drive's ramp is only a change detector: the design uses the drive given, on every call while the ramp moves
// and on none once it has arrived, unless the rate changes.
TEST (GainStageDesign, RedesignsWhileTheDriveMovesOrTheRateChanges)
{
    ZDistortion unit;
    for (int i = 0; i < 500; ++i)
        unit.setDrive (0.2f, 44100.0);
    ASSERT_EQ (unit.getLastDrive(), 0.2f);

    ZDistortion reference;
    for (int i = 0; i < 500; ++i)
        reference.setDrive (0.8f, 44100.0);

    float previous = unit.getLastDrive();
    for (int call = 1; call <= 441; ++call)
    {
        unit.setDrive (0.8f, 44100.0);
        ASSERT_GT (unit.getLastDrive(), previous) << "call " << call;
        ASSERT_EQ (unit.getToneCoefficients(), reference.getToneCoefficients()) << "call " << call;
        previous = unit.getLastDrive();
    }
    EXPECT_EQ (unit.getLastDrive(), 0.8f);

    unit.setDrive (0.8f, 44100.0);
    EXPECT_EQ (unit.getLastDrive(), 0.8f);

    // A new rate after the ramp has arrived still redesigns.
    ZDistortion at96k;
    for (int i = 0; i < 500; ++i)
        at96k.setDrive (0.8f, 96000.0);
    unit.setDrive (0.8f, 96000.0);
    EXPECT_EQ (unit.getSampleRate(), 96000.0f);
    EXPECT_EQ (unit.getToneCoefficients(), at96k.getToneCoefficients());
}

struct SafeDriveCase { float drive; double rate; float expectedDrive; float expectedRate; };

class BadDriveSettings : public ::testing::TestWithParam<SafeDriveCase> {};

// Settings out of range design as the nearest usable value; a value that is not a number keeps the last one.
TEST_P (BadDriveSettings, DesignTheNearestUsableStage)
{
    const auto c = GetParam();
    ZDistortion unit, reference;
    for (int i = 0; i < 500; ++i)
    {
        unit.setDrive (0.4f, 48000.0);
        reference.setDrive (c.expectedDrive, c.expectedRate);
    }
    for (int i = 0; i < 500; ++i)
        unit.setDrive (c.drive, c.rate);

    EXPECT_EQ (unit.getSampleRate(), c.expectedRate);
    EXPECT_EQ (unit.getToneCoefficients(), reference.getToneCoefficients());
}

const SafeDriveCase safeDriveCases[] = {
    { nan, 48000, 0.4f, 48000 },
    { inf, 48000, 1.0f, 48000 },
    { -inf, 48000, 0.0f, 48000 },
    { 1.5f, 48000, 1.0f, 48000 },
    { -3.0f, 48000, 0.0f, 48000 },
    { 0.6f, 0.0, 0.6f, 48000 },
    { 0.6f, -44100.0, 0.6f, 48000 },
    { 0.6f, std::numeric_limits<double>::quiet_NaN(), 0.6f, 48000 },
    { 0.6f, std::numeric_limits<double>::infinity(), 0.6f, 48000 },
    { 0.6f, 1.0, 0.6f, 1000 },
    { 0.6f, 768000.0, 0.6f, 192000 },
};

INSTANTIATE_TEST_SUITE_P (Table, BadDriveSettings, ::testing::ValuesIn (safeDriveCases));

//==============================================================================
struct SteadyCase { float drive; float gain; float mix; float input; double rate; };

class OverdriveSteadyState : public ::testing::TestWithParam<SteadyCase> {};

// A constant input reaches the gain stage as g·1.5·x (its DC gain is 1), is clipped by the diode curve and comes out
// as curve·6.2215986, mixed as (1 − m)·x + m·0.38·wet.
TEST_P (OverdriveSteadyState, SettlesOnTheDiodeCurve)
{
    const auto c = GetParam();
    ZDistortion unit;
    settle (unit, c.drive, c.gain, c.mix, c.rate);

    float out = 0.0f;
    for (int i = 0; i < 80000; ++i)
        unit.processOverdrive (out = c.input);

    const double wet = diodeCurve (1.5 * c.gain * c.input) * 6.2215986;
    const double expected = (1.0 - c.mix) * c.input + c.mix * 0.38 * wet;
    EXPECT_NEAR (out, expected, 0.01 * std::abs (wet) + 1e-4);
}

const SteadyCase steadyCases[] = {
    { 0.9f, 1.0f, 1.0f, 0.1f, 44100 },
    { 0.9f, 0.7f, 0.5f, 0.5f, 44100 },
    { 0.0f, 1.0f, 1.0f, 0.03f, 44100 },
    { 1.0f, 0.5f, 0.8f, -0.2f, 48000 },
    { 0.5f, 1.0f, 1.0f, 5.0f, 48000 },
    { 0.9f, 1.0f, 1.0f, -1000.0f, 96000 },
    { 0.2f, 0.3f, 0.25f, 0.8f, 22050 },
};

INSTANTIATE_TEST_SUITE_P (Table, OverdriveSteadyState, ::testing::ValuesIn (steadyCases));

TEST (Overdrive, MixAtZeroPassesTheInputUnchanged)
{
    ZDistortion unit;
    settle (unit, 1.0f, 1.0f, 0.0f, 48000.0);

    std::mt19937 rng (3u);
    std::uniform_real_distribution<float> level (-20.0f, 20.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const float x = level (rng);
        float y = x;
        unit.processOverdrive (y);
        ASSERT_EQ (y, x) << "sample " << i;
    }
}

// The two channels run together over runs of frames give, to the bit, what each unit gives sample by sample: over
// the whole clipping curve and past both of its ends, through ramps of drive, gain and mix, and after input that is
// not finite.
TEST (Overdrive, PairOverRunsGivesWhatEachUnitGivesPerSample)
{
    struct Channel { float drive, gain, mix, level; };
    struct Case { Channel left, right; std::vector<int> runLengths; };
    const Case cases[] = {
        { { 1.0f, 0.7f, 0.5f, 1.0f }, { 1.0f, 0.7f, 0.5f, 1.0f }, { 128 } },
        { { 0.2f, 1.0f, 1.0f, 3.0f }, { 0.9f, 0.3f, 0.8f, 0.05f }, { 1, 3, 32, 33, 300 } },
        { { 0.0f, 0.5f, 0.25f, 0.001f }, { 0.6f, 1.0f, 1.0f, 100.0f }, { 7, 64 } },
    };

    for (const auto& c : cases)
    {
        ZDistortion pairLeft, pairRight, singleLeft, singleRight;
        const auto setUp = [] (ZDistortion& unit, const Channel& channel, float scale) {
            unit.setDrive (channel.drive * scale, 48000.0);
            unit.setGain (channel.gain * scale);
            unit.setMix (channel.mix * scale);
        };

        constexpr int frames = 6000;
        std::mt19937 random (21);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> left (frames), right (frames);
        for (std::size_t n = 0; n < frames; ++n)
        {
            left[n] = c.left.level * noise (random);
            right[n] = c.right.level * noise (random);
        }
        left[1000] = nan;
        right[2000] = inf;
        left[3000] = -inf;
        right[3001] = 3e38f;

        for (int start = 0, i = 0; start < frames; ++i)
        {
            // New settings now and then: the ramps run while the channels are processed.
            const float scale = (i / 10) % 2 == 0 ? 1.0f : 0.6f;
            setUp (pairLeft, c.left, scale);
            setUp (singleLeft, c.left, scale);
            setUp (pairRight, c.right, scale);
            setUp (singleRight, c.right, scale);

            const int n = std::min (c.runLengths[static_cast<std::size_t> (i) % c.runLengths.size()], frames - start);
            std::vector<float> expectedLeft (left.begin() + start, left.begin() + start + n);
            std::vector<float> expectedRight (right.begin() + start, right.begin() + start + n);
            for (int k = 0; k < n; ++k)
            {
                singleLeft.processOverdrive (expectedLeft[static_cast<std::size_t> (k)]);
                singleRight.processOverdrive (expectedRight[static_cast<std::size_t> (k)]);
            }
            ZDistortion::processOverdrivePairRun (pairLeft, pairRight, left.data() + start, right.data() + start, n);

            for (int k = 0; k < n; ++k)
            {
                const auto at = static_cast<std::size_t> (start + k);
                ASSERT_EQ (std::bit_cast<std::uint32_t> (left[at]), std::bit_cast<std::uint32_t> (expectedLeft[static_cast<std::size_t> (k)]))
                    << "frame " << start + k;
                ASSERT_EQ (std::bit_cast<std::uint32_t> (right[at]), std::bit_cast<std::uint32_t> (expectedRight[static_cast<std::size_t> (k)]))
                    << "frame " << start + k;
            }
            start += n;
        }
    }
}

struct BadSettingsCase { float drive; float gain; float mix; double rate; };

class OverdriveBadSettings : public ::testing::TestWithParam<BadSettingsCase> {};

// Whatever the settings and even after non-finite or huge input, the output stays finite and within the dry
// signal plus the wet path's ceiling (0.38 times the made-up curve's end, about 0.37).
TEST_P (OverdriveBadSettings, OutputStaysFiniteAndBounded)
{
    const auto c = GetParam();
    ZDistortion unit;
    unit.setGain (c.gain);
    unit.setMix (c.mix);

    std::mt19937 rng (11u);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    for (int i = 0; i < 30000; ++i)
    {
        if (i % 100 == 0)
            unit.setDrive (c.drive, c.rate);

        float x = level (rng);
        if (i == 5000) x = nan;
        if (i == 9000) x = inf;
        if (i == 9001) x = -inf;
        if (i == 12000) x = 3e38f;
        if (i == 15000) x = 1e6f;

        float y = x;
        unit.processOverdrive (y);
        if (std::isfinite (x))
        {
            ASSERT_TRUE (std::isfinite (y)) << "sample " << i;
            ASSERT_LE (std::abs (y), std::abs (x) + 0.4f) << "sample " << i;
        }
    }
}

const BadSettingsCase badSettingsCases[] = {
    { 1.0f, 1.0f, 1.0f, 48000 },
    { nan, nan, nan, 48000 },
    { inf, inf, inf, std::numeric_limits<double>::infinity() },
    { 1e30f, 1e30f, -1e30f, 1e12 },
    { 1.0047f, 50.0f, 2.0f, 768000 },
    { -5.0f, -1.0f, 0.5f, 0.0 },
    { 0.0f, 1.0f, 1.0f, 1.0 },
    { 0.5f, 1.0f, 1.0f, -96000 },
};

INSTANTIATE_TEST_SUITE_P (Table, OverdriveBadSettings, ::testing::ValuesIn (badSettingsCases));

//==============================================================================
TEST (ImpulseStage, ImpulseGivesTheScaledBuiltInResponse)
{
    ZDistortion unit;
    const float* h = BuiltInImpulseResponse::data();

    const auto& convolver = unit.getConvolver();
    EXPECT_EQ (convolver.getHead().getSegmentCount(), 32u);
    EXPECT_EQ (convolver.getFirstTail().getSegmentCount(), 2u);
    EXPECT_EQ (convolver.getLateTail().getSegmentCount(), 0u);
    EXPECT_EQ (convolver.getTailInputSize(), 4096u);
    EXPECT_TRUE (std::equal (h, h + BuiltInImpulseResponse::length, unit.getImpulseResponse()));

    const std::size_t length = BuiltInImpulseResponse::length + 300;
    for (std::size_t t = 0; t < length; ++t)
    {
        float y = t == 0 ? 1.0f : 0.0f;
        unit.processConvolution (y);
        const double expected = t < BuiltInImpulseResponse::length ? 0.054 * h[t] : 0.0;
        ASSERT_NEAR (y, expected, 1e-6) << "sample " << t;
    }
}

TEST (ImpulseStage, NonFiniteInputEntersAsSilence)
{
    ZDistortion withBadInput, withZeros;
    std::mt19937 rng (5u);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);

    for (int i = 0; i < 12000; ++i)
    {
        float x = level (rng);
        float bad = x;
        if (i == 100 || i == 4500)
        {
            x = 0.0f;
            bad = i == 100 ? nan : -inf;
        }
        withBadInput.processConvolution (bad);
        withZeros.processConvolution (x);
        ASSERT_EQ (bad, x) << "sample " << i;
    }
}

} // namespace
