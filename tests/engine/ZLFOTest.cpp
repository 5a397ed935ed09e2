/*
 * Checks the oscillator against a continuous double-precision model of its five waveforms. It sets
 * the 32-bit phase directly to a table position (position times 2^24, so the 256 points span the
 * whole phase range) and reads one tick. Further cases cover linear interpolation between points
 * and the start state. Others cover how rate and sample rate become a phase increment truncated
 * toward zero, invalid sample rates and waveform numbers, and rates too large for the increment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/dsp/ZLFO.h"

namespace
{
// The waveforms as continuous functions of the table position x in [0, 256].
double waveformAt (int waveform, double x)
{
    const double pi = 3.14159265358979323846;
    switch (waveform)
    {
        // Triangle: 0 at point 0, 1 at 64, -1 at 192, rising back toward 0 at 256.
        case 0: return x <= 64 ? x / 64 : (x <= 192 ? (128 - x) / 64 : (x - 256) / 64);
        case 1: return std::sin (2 * pi * x / 256);
        // Rising saw from -1 at point 0 to 1 at point 255, falling back to -1 across the last unit
        // before the period wraps.
        case 2: return x <= 255 ? 2 * x / 255 - 1 : 1 - 2 * (x - 255);
        // Square: 1 for the first 128 points, -1 up to 255, then a rise to 1 across the last unit.
        case 3: return x < 128 ? 1 : (x < 255 ? -1 : -1 + 2 * (x - 255));
        default:
        {
            // m mirrors the position around 128 so the curve is symmetric, mapping m 0 to -1 and m
            // 128 to 1; e.g. x 64 gives 2(e^0.5 - 1)/(e - 1) - 1, about -0.245.
            const double m = x <= 128 ? x : 256 - x;
            return 2 * (std::exp (m / 128) - 1) / (std::exp (1.0) - 1) - 1;
        }
    }
}

float valueAtPhase (ZLFO& lfo, double position)
{
    // Each table point spans 2^24 phase units, so 256 points fill the 32-bit phase and fractional
    // positions land between points.
    lfo.setPhase (static_cast<std::uint32_t> (position * 16777216.0));
    // tick returns the value at the current phase before advancing it, so this reads exactly the
    // position just set.
    return lfo.tick();
}
} // namespace

TEST (ZLFO, EveryTablePointFollowsItsWaveform)
{
    for (int waveform = 0; waveform <= 4; ++waveform)
    {
        ZLFO lfo;
        lfo.setWaveform (waveform);

        for (int i = 0; i < 256; ++i)
            EXPECT_NEAR (valueAtPhase (lfo, i), waveformAt (waveform, i), 1e-6) << "waveform " << waveform << " point " << i;

        // The guard point closes the period: halfway past the last point lies between it and point 0.
        const double guard = waveform == 2 ? -1.0 : (waveform == 3 ? 1.0 : waveformAt (waveform, 0));
        // For the saw, point 255 is 1 and the guard -1, so 255.5 reads 0; for the square, -1 and 1
        // also give 0.
        EXPECT_NEAR (valueAtPhase (lfo, 255.5), 0.5 * (waveformAt (waveform, 255) + guard), 1e-6) << waveform;
    }
}

TEST (ZLFO, InterpolatesBetweenTablePoints)
{
    struct Case { int waveform; double position; double expected; };
    const Case cases[] {
        { 2, 255.0, 1.0 },      // saw top, exactly
        { 2, 255.5, 0.0 },      // halfway down the fall
        { 3, 127.5, 0.0 },      // square edge
        { 0, 32.25, 32.25 / 64 },
        { 0, 150.75, (128 - 150.75) / 64 },
        { 4, 100.5, 0.5 * (waveformAt (4, 100) + waveformAt (4, 101)) },
    };

    for (const auto& c : cases)
    {
        ZLFO lfo;
        lfo.setWaveform (c.waveform);
        EXPECT_NEAR (valueAtPhase (lfo, c.position), c.expected, 1e-6) << c.waveform << " at " << c.position;
    }

    ZLFO lfo;
    lfo.setWaveform (2);
    // Exact equality: at a whole position the interpolation returns the stored point with no
    // rounding error.
    EXPECT_EQ (valueAtPhase (lfo, 255.0), 1.0f);
}

TEST (ZLFO, FreshOscillatorStartsAtZeroAndPeaksAQuarterPeriodLater)
{
    ZLFO lfo;
    EXPECT_EQ (lfo.tick(), 0.0f);
    // The first tick read phase 0 and only then advanced the phase by one increment.
    EXPECT_EQ (lfo.getPhase(), static_cast<std::uint32_t> (lfo.getIncrement()));

    // Point 64, a quarter of the period, is the peak of the default waveform.
    lfo.setPhase (64u << 24);
    EXPECT_EQ (lfo.tick(), 1.0f);
}

TEST (ZLFO, IncrementFollowsRateAndSampleRate)
{
    struct Case { float sampleRate; float hz; std::int32_t increment; };
    const Case cases[] {
        { 44100.0f, 3.0f, 292174 },
        { 48000.0f, 3.0f, 268435 },
        { 44100.0f, 20.0f, 1947831 },
        { 48000.0f, -3.0f, -268435 },
        { 48000.0f, 0.0f, 0 },
    };

    // The default increment is the 3 Hz one at 44.1 kHz.
    EXPECT_EQ (ZLFO().getIncrement(), 292174);

    for (const auto& c : cases)
    {
        ZLFO lfo;
        lfo.setSampleRate (c.sampleRate);
        // Increments are truncated toward zero: 2^32 × 3 / 44100 is 292174.65, giving 292174, and
        // -3 Hz at 48 kHz gives -268435.
        lfo.setRate (c.hz);
        EXPECT_EQ (lfo.getIncrement(), c.increment) << c.hz << " Hz at " << c.sampleRate;

        // The period in ticks matches the rate, and the phase never drifts.
        const int ticks = 100003;
        for (int i = 0; i < ticks; ++i)
            lfo.tick();
        // Unsigned multiplication wraps modulo 2^32 as the phase does; 292174 × 100003 passes 2^32
        // several times, so the phase must wrap exactly with no accumulated error.
        EXPECT_EQ (lfo.getPhase(), static_cast<std::uint32_t> (c.increment) * static_cast<std::uint32_t> (ticks));

        if (c.increment != 0)
        {
            // Ticks per period, 2^32 / |increment|, stay within 0.1% of sampleRate / |hz|, e.g.
            // about 14700 ticks for 3 Hz at 44.1 kHz.
            EXPECT_NEAR (4294967296.0 / std::abs (c.increment), c.sampleRate / std::abs (c.hz), 0.001 * c.sampleRate / std::abs (c.hz));
        }
    }
}

TEST (ZLFO, SampleRateChangeWaitsForTheNextRate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float rate; float stored; std::int32_t increment; };
    const Case cases[] {
        { 0.0f, 44100.0f, 292174 }, { -1.0f, 44100.0f, 292174 }, { nan, 44100.0f, 292174 }, { 96000.0f, 96000.0f, 134217 }
    };

    for (const auto& c : cases)
    {
        ZLFO lfo;
        lfo.setSampleRate (48000.0f);
        lfo.setRate (3.0f);
        // Zero, negative and NaN rates are not kept and leave the stored rate at 44100, not the
        // 48000 set before; 96000 is kept.
        lfo.setSampleRate (c.rate);
        EXPECT_EQ (lfo.getSampleRate(), c.stored);
        // Changing the sample rate alone leaves the increment from the last setRate in place.
        EXPECT_EQ (lfo.getIncrement(), 268435);
        lfo.setRate (3.0f);
        // The next setRate uses the stored rate: 96000 gives 3 × 2^32 / 96000 = 134217.7,
        // truncated to 134217.
        EXPECT_EQ (lfo.getIncrement(), c.increment);
    }
}

TEST (ZLFO, UnknownWaveformKeepsTheTable)
{
    for (int unknown : { 5, 7, -1 })
    {
        ZLFO lfo;
        lfo.setWaveform (1);
        // Waveform numbers outside 0 to 4 leave the sine table in place.
        lfo.setWaveform (unknown);
        EXPECT_NEAR (valueAtPhase (lfo, 64.0), 1.0, 1e-6);
        // Point 32 is an eighth of the sine period, where sin(pi/4) is sqrt(0.5).
        EXPECT_NEAR (valueAtPhase (lfo, 32.0), std::sqrt (0.5), 1e-6);
    }
}

TEST (ZLFO, RatesBeyondAnyIntegerGiveABoundedOscillator)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float hz : { inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -1.0e30f, 3.0e38f })
    {
        ZLFO lfo;
        // These rates have no increment within 32 bits; the output must still stay within -1 to 1
        // on every tick.
        lfo.setRate (hz);
        for (int i = 0; i < 1000; ++i)
        {
            const float v = lfo.tick();
            ASSERT_TRUE (v >= -1.0f && v <= 1.0f) << hz;
        }
    }
}
