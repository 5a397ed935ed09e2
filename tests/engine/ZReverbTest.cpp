#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/dsp/ZReverb.h"

namespace
{
using Parameters = ZReverb::Parameters;

Parameters parameters (float roomSize, float damping, float wet, float dry, float width, float freeze = 0.0f)
{
    Parameters p;
    p.roomSize = roomSize;
    p.damping = damping;
    p.wetLevel = wet;
    p.dryLevel = dry;
    p.width = width;
    p.freezeMode = freeze;
    return p;
}

struct ReverbCase
{
    double sampleRate; // 0: as constructed
    Parameters first, second;
    std::vector<int> runLengths;
};

// Rates from the lowest the rack allows (lines shorter than the reverb's pieces) to the highest, parameters that
// ramp from one set to another, freezing and thawing, runs of single frames, odd lengths and several pieces.
const ReverbCase cases[] = {
    { 0.0, Parameters(), parameters (0.6f, 1.0f, 0.25f, 0.75f, 0.7f), { 128 } },
    { 48000.0, parameters (0.6f, 1.0f, 0.25f, 0.75f, 0.7f), parameters (1.0f, 0.0f, 1.0f, 0.0f, 1.0f), { 1, 7, 64, 65, 300 } },
    { 44100.0, parameters (0.2f, 0.5f, 0.5f, 0.5f, 0.0f), parameters (0.9f, 0.1f, 0.3f, 0.7f, 0.5f), { 300, 3 } },
    { 1000.0, parameters (0.8f, 0.3f, 0.6f, 0.4f, 1.0f), parameters (0.1f, 0.9f, 0.2f, 0.8f, 0.3f), { 300, 3, 64 } },
    { 192000.0, parameters (0.5f, 0.5f, 0.4f, 0.6f, 0.8f, 1.0f), parameters (0.5f, 0.5f, 0.4f, 0.6f, 0.8f), { 129, 1 } },
};

class ZReverbTest : public ::testing::TestWithParam<ReverbCase> {};
} // namespace

// The same frames as JUCE's reverb to the bit, through ramps, a freeze, a reset and a tail that decays into the
// range the reverb flushes.
TEST_P (ZReverbTest, GivesJuceReverbsOutputExactly)
{
    const auto& c = GetParam();
    ZReverb ours;
    juce::Reverb theirs;
    if (c.sampleRate > 0.0)
    {
        ours.setSampleRate (c.sampleRate);
        theirs.setSampleRate (c.sampleRate);
        ours.reset();
        theirs.reset();
    }
    ours.setParameters (c.first);
    theirs.setParameters (c.first);
    ASSERT_EQ (ours.getParameters().roomSize, c.first.roomSize);

    constexpr int frames = 24000;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> left (frames), right (frames);
    for (std::size_t n = 0; n < frames; ++n)
    {
        // Noise, then silence for the tail to decay, then quiet noise.
        const float level = n < 6000 ? 1.0f : (n < 18000 ? 0.0f : 1.0e-3f);
        left[n] = level * noise (random);
        right[n] = level * noise (random);
    }
    auto expectedLeft = left, expectedRight = right;

    for (int start = 0, i = 0; start < frames; ++i)
    {
        if (start >= 3000 && start < 3000 + 300)
        {
            ours.setParameters (c.second);
            theirs.setParameters (c.second);
        }
        if (start >= 20000 && start < 20000 + 300)
        {
            ours.reset();
            theirs.reset();
        }

        const int n = std::min (c.runLengths[static_cast<std::size_t> (i) % c.runLengths.size()], frames - start);
        ours.processStereo (left.data() + start, right.data() + start, n);
        theirs.processStereo (expectedLeft.data() + start, expectedRight.data() + start, n);
        for (int k = start; k < start + n; ++k)
        {
            const auto at = static_cast<std::size_t> (k);
            ASSERT_EQ (left[at], expectedLeft[at]) << "frame " << k;
            ASSERT_EQ (right[at], expectedRight[at]) << "frame " << k;
        }
        start += n;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ZReverbTest, ::testing::ValuesIn (cases));
