#include <gtest/gtest.h>

#include <fluidsynth.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/support/SoundFontWriter.h"
#include "tests/support/TempDir.h"

namespace
{
constexpr double twoPi = 6.283185307179586;

// Slow shapes, so that the synthesizer's fixed low-pass near 20 kHz leaves them as they are.
std::int64_t shape (std::size_t i, double period, double level)
{
    return std::lround (level * std::sin (twoPi * static_cast<double> (i) / period));
}

struct Rendered
{
    std::vector<float> left, right;
};

// Plays the bank's note 60 at full velocity with no interpolation, the synthesizer at the sound's rate.
Rendered play (const std::string& path, int frames)
{
    std::unique_ptr<fluid_settings_t, decltype (&delete_fluid_settings)> settings (new_fluid_settings(), delete_fluid_settings);
    fluid_settings_setnum (settings.get(), "synth.sample-rate", 44100.0);
    fluid_settings_setint (settings.get(), "synth.reverb.active", 0);
    fluid_settings_setint (settings.get(), "synth.chorus.active", 0);
    std::unique_ptr<fluid_synth_t, decltype (&delete_fluid_synth)> synth (new_fluid_synth (settings.get()), delete_fluid_synth);

    Rendered out { std::vector<float> (static_cast<std::size_t> (frames)), std::vector<float> (static_cast<std::size_t> (frames)) };
    EXPECT_NE (fluid_synth_sfload (synth.get(), path.c_str(), 1), FLUID_FAILED);
    fluid_synth_set_interp_method (synth.get(), -1, FLUID_INTERP_NONE);
    fluid_synth_noteon (synth.get(), 0, 60, 127);
    fluid_synth_write_float (synth.get(), frames, out.left.data(), 0, 1, out.right.data(), 0, 1);
    return out;
}

// The residual of the best fit of output[from, to) to gain * expected(n), relative to the fitted signal.
template <typename Expected>
double fitResidual (const std::vector<float>& output, int from, int to, Expected&& expected)
{
    double cross = 0.0, power = 0.0;
    for (int n = from; n < to; ++n)
    {
        cross += output[static_cast<std::size_t> (n)] * expected (n);
        power += expected (n) * expected (n);
    }
    const double gain = cross / power;
    double error = 0.0;
    for (int n = from; n < to; ++n)
        error += std::pow (output[static_cast<std::size_t> (n)] - gain * expected (n), 2.0);
    return gain > 0.0 ? std::sqrt (error / (gain * gain * power)) : 1.0;
}
} // namespace

// A mono sound without a loop plays its frames in order at its root key and ends with its last frame.
TEST (SoundFontWriter, MonoSoundPlaysItsFramesAndEnds)
{
    TempDir dir;
    constexpr int frames = 4000;
    std::vector<std::int64_t> samples;
    for (std::size_t i = 0; i < frames; ++i)
        samples.push_back (shape (i, 400.0, 12000.0) + shape (i, 150.0, 5000.0));
    const auto path = dir.file ("mono.sf2");
    SoundFontWriter().samples (samples, 1).rate (44100).rootKey (60).write (path);

    const auto out = play (path, frames + 2000);
    const auto sample = [&] (int n) { return static_cast<double> (samples[static_cast<std::size_t> (n)]); };
    EXPECT_LT (fitResidual (out.left, 200, frames - 10, sample), 0.02);
    EXPECT_LT (fitResidual (out.right, 200, frames - 10, sample), 0.02);

    for (int n = frames + 100; n < frames + 2000; ++n)
        ASSERT_EQ (out.left[static_cast<std::size_t> (n)], 0.0f) << n;
}

// A looped stereo sound keeps its channels apart and repeats its loop.
TEST (SoundFontWriter, StereoLoopKeepsChannelsAndRepeats)
{
    TempDir dir;
    constexpr int frames = 2000, loopStart = 1000;
    std::vector<std::int64_t> samples;
    for (std::size_t i = 0; i < frames; ++i)
    {
        samples.push_back (shape (i, 400.0, 12000.0));
        samples.push_back (shape (i, 250.0, 9000.0));
    }
    const auto path = dir.file ("stereo.sf2");
    SoundFontWriter().samples (samples, 2).rate (44100).rootKey (60).loop (loopStart, frames).write (path);

    const auto out = play (path, 4 * frames);
    const auto source = [&] (int channel) {
        return [&samples, channel] (int n) {
            const int frame = n < frames ? n : loopStart + (n - loopStart) % (frames - loopStart);
            return static_cast<double> (samples[2 * static_cast<std::size_t> (frame) + static_cast<std::size_t> (channel)]);
        };
    };
    EXPECT_LT (fitResidual (out.left, 200, 4 * frames, source (0)), 0.02);
    EXPECT_LT (fitResidual (out.right, 200, 4 * frames, source (1)), 0.02);
    EXPECT_GT (fitResidual (out.left, 200, 4 * frames, source (1)), 0.5);
}
