/*
 * Tests the mixing helpers: addVoiceRun adding a voice's samples to the main pair and to an
 * output-bus pair, clipOutputFrame limiting one frame of complete channel pairs, expressionGain,
 * and outputGainTargetFor turning decibels into a linear target. Results are compared with
 * EXPECT_EQ, so each expected value is written as the float arithmetic whose result must match
 * exactly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/GainLimits.h"
#include "engine/RenderMix.h"

namespace
{
// A block of channels pre-filled with a marker, so untouched samples show.
struct Buffers
{
    // All channel vectors are created before the pointers are taken and never resized, so each
    // pointer stays valid while the object lives.
    Buffers (int numChannels, int numSamples, float fill = 0.0f)
        : data (static_cast<std::size_t> (numChannels), std::vector<float> (static_cast<std::size_t> (numSamples), fill))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    float at (int channel, int index) const { return data[static_cast<std::size_t> (channel)][static_cast<std::size_t> (index)]; }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};
} // namespace

TEST (RenderMix, VoiceRunReachesTheMainPairAndItsOutputPair)
{
    struct Case { int numChannels; int outputBus; std::vector<int> channelsWithSound; };
    // Bus b sounds on channels 2b and 2b + 1 only when both exist, besides the main pair: bus 2
    // needs six channels, so five channels give only the main pair; bus 0, negative buses and
    // INT_MAX reach only channels 0 and 1.
    const Case cases[] = {
        { 2, 0, { 0, 1 } },
        { 2, 1, { 0, 1 } },
        { 4, 0, { 0, 1 } },
        { 4, 1, { 0, 1, 2, 3 } },
        { 4, 2, { 0, 1 } },             // pair 2 lies beyond a four-channel buffer
        { 6, 2, { 0, 1, 4, 5 } },
        { 5, 2, { 0, 1 } },             // channel 4 alone is no pair
        { 6, 3, { 0, 1 } },
        { 6, -1, { 0, 1 } },
        { 6, INT_MAX, { 0, 1 } },
        { 32, 15, { 0, 1, 30, 31 } },
    };

    // Two voices; only frame 1 of the three is in the mixed range. Per-frame gains differ around it; steady gains
    // hold frame 1's values throughout.
    const float outputGain[] = { 3.0f, 0.5f, 3.0f }, panLeft[] = { 3.0f, 1.0f, 3.0f }, panRight[] = { 3.0f, 0.25f, 3.0f };
    const float steadyOutputGain[] = { 0.5f, 0.5f, 0.5f }, steadyPanLeft[] = { 1.0f, 1.0f, 1.0f };
    const float steadyPanRight[] = { 0.25f, 0.25f, 0.25f };
    const RunGains gainsPerFrame { outputGain, panLeft, panRight, false };
    const RunGains steadyGains { steadyOutputGain, steadyPanLeft, steadyPanRight, true };
    // Samples outside frame 1 are 9, so mixing them into frames 0 or 2 would show.
    const float left1[] = { 9.0f, 0.75f, 9.0f }, left2[] = { 9.0f, 0.25f, 9.0f }, right[] = { 9.0f, 0.5f, 9.0f };
    for (const auto* gains : { &gainsPerFrame, &steadyGains })
    {
        for (const auto& c : cases)
        {
            Buffers buffers (c.numChannels, 3);
            addVoiceRun (buffers.pointers.data(), c.numChannels, 0, 1, 2, left1, right, *gains, c.outputBus);
            // The second voice is added onto the first, so the run must accumulate, not overwrite.
            addVoiceRun (buffers.pointers.data(), c.numChannels, 0, 1, 2, left2, right, *gains, c.outputBus);

            for (int ch = 0; ch < c.numChannels; ++ch)
            {
                const bool sounds = std::find (c.channelsWithSound.begin(), c.channelsWithSound.end(), ch)
                                    != c.channelsWithSound.end();
                // Left = 0.75 · 0.5 · 1 + 0.25 · 0.5 · 1 = 0.5 and right = 2 · (0.5 · 0.5 · 0.25)
                // = 0.125: sample times output gain times pan. An output pair gets the same values
                // as the main pair.
                const float expected = ! sounds ? 0.0f : (ch % 2 == 0 ? 0.75f * 0.5f + 0.25f * 0.5f
                                                                      : 0.5f * 0.5f * 0.25f + 0.5f * 0.5f * 0.25f);
                EXPECT_EQ (buffers.at (ch, 1), expected) << c.numChannels << " channels, bus " << c.outputBus << ", ch " << ch
                                                         << (gains->steady ? ", steady" : "");
                EXPECT_EQ (buffers.at (ch, 0), 0.0f);
                EXPECT_EQ (buffers.at (ch, 2), 0.0f);
            }
        }
    }
}

TEST (RenderMix, ClipLimitsEveryWholePairAndSilencesNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float in; float out; };
    const Case values[] = {
        { 1.5f, 1.0f }, { -1.5f, -1.0f }, { 1.0f, 1.0f }, { -1.0f, -1.0f }, { 0.3f, 0.3f },
        { std::numeric_limits<float>::infinity(), 1.0f }, { -std::numeric_limits<float>::infinity(), -1.0f },
    };
    // With 5 channels, channel 4 has no partner; only channels below (numChannels / 2) · 2 are
    // limited, for example 0 to 3 of 5.
    for (int numChannels : { 2, 5, 6 })
    {
        for (const auto& v : values)
        {
            Buffers buffers (numChannels, 2, v.in);
            // Only frame 1 is limited; frame 0 keeps the input, infinities included.
            clipOutputFrame (buffers.pointers.data(), numChannels, 1);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const bool paired = ch < (numChannels / 2) * 2;
                EXPECT_EQ (buffers.at (ch, 1), paired ? v.out : v.in) << numChannels << " channels, ch " << ch;
                EXPECT_EQ (buffers.at (ch, 0), v.in) << "other frames untouched";
            }
        }

        // NaN in a paired channel becomes 0 instead of being clamped to ±1.
        Buffers buffers (numChannels, 1, nan);
        clipOutputFrame (buffers.pointers.data(), numChannels, 0);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (ch < (numChannels / 2) * 2)
                EXPECT_EQ (buffers.at (ch, 0), 0.0f) << numChannels << " channels, ch " << ch;
            else
                EXPECT_TRUE (std::isnan (buffers.at (ch, 0))) << "the unpaired channel is left alone";
        }
    }
}

TEST (RenderMix, ExpressionGain)
{
    struct Case { float lfo; float depth; float gain; };
    // The cases fit |0.5 + 0.5 · lfo · depth|: 0.5 and 1 give 0.75, 1 and 2 give 1.5. With depth
    // at the float maximum, the result lies far above the limit and comes out as maximumGain.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.5f }, { 1.0f, 0.0f, 0.5f }, { -1.0f, 0.0f, 0.5f },
        { 1.0f, 1.0f, 1.0f }, { -1.0f, 1.0f, 0.0f }, { 0.5f, 1.0f, 0.75f },
        { -1.0f, 3.0f, 1.0f },  // |-1.5 + 0.5|
        { 1.0f, 2.0f, 1.5f },
        { 1.0f, std::numeric_limits<float>::max(), maximumGain },
        { -1.0f, std::numeric_limits<float>::max(), maximumGain },
    };
    for (const auto& c : cases)
        EXPECT_EQ (expressionGain (c.lfo, c.depth), c.gain) << c.lfo << " * " << c.depth;
}

TEST (RenderMix, OutputGainTargetFromDecibels)
{
    const float previous = 0.42f;
    struct Case { float decibels; float target; };
    // The target is 10^(dB / 20): -20 → 0.1, 6 → about 1.995. -121 dB is about 8.9e-7, below 1e-6,
    // and becomes 0. NaN, +∞ and 1000 dB (10^50 overflows float) keep the previous 0.42. 300 dB
    // gives 10^15, which is finite and is capped at maximumGain.
    const Case cases[] = {
        { 0.0f, 1.0f },
        { -20.0f, std::pow (10.0f, -1.0f) },
        { 6.0f, std::pow (10.0f, 0.3f) },
        { -119.0f, std::pow (10.0f, -119.0f / 20.0f) },   // just above 0.000001
        { -121.0f, 0.0f },                                 // below 0.000001
        { -std::numeric_limits<float>::infinity(), 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), previous },
        { std::numeric_limits<float>::infinity(), previous },
        { 1000.0f, previous },                             // overflows single precision
        { 300.0f, maximumGain },                           // held at the highest gain
    };
    for (const auto& c : cases)
        EXPECT_EQ (outputGainTargetFor (c.decibels, previous), c.target) << c.decibels;
}
