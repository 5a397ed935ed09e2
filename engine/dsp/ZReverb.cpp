/*
 * Implements the reverb piece by piece. setParameters turns the parameters into ramp targets and
 * an input gain, and setSampleRate sizes each line. processPiece mixes the pair into one scaled
 * input, runs it through each channel's summed combs and then its chained all-passes, and blends
 * the two wet sums with the dry signal. Line buffers, positions and damping states persist between
 * pieces.
 */
#include "engine/dsp/ZReverb.h"

#include <algorithm>

// The algorithm and its constants are those of juce::Reverb (JUCE 7, ISC licence), after FreeVerb by Jezar at
// Dreampoint.

namespace
{
// Sizes scale by rate / 44,100 with integer division, and the right channel adds 23. At 48,000 Hz
// the first comb is 1214 frames on the left and 1239 on the right.
constexpr short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44,100 Hz
constexpr short allPassTunings[] = { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;

// Flushes a value too small to matter to zero (and rounds the others the same way JUCE does on Intel).
inline float undenormalise (float x) noexcept
{
#if JUCE_INTEL
    x += 0.1f;
    x -= 0.1f;
#endif
    return x;
}
} // namespace

void ZReverb::Line::setSize (int newSize)
{
    // Memory is reallocated only when the size differs, and the position restarts then.
    if (newSize != size)
    {
        index = 0;
        buffer = std::make_unique<float[]> (static_cast<std::size_t> (std::max (newSize, 1)));
        size = newSize;
    }
    // Lines are cleared even when the size is unchanged, so setSampleRate always empties every
    // line.
    clear();
}

void ZReverb::Line::clear() noexcept
{
    last = 0.0f;
    std::fill (buffer.get(), buffer.get() + size, 0.0f);
}

ZReverb::ZReverb()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void ZReverb::setParameters (const Parameters& newParameters) noexcept
{
    // Wet is scaled by 3 and dry by 2, and width splits wet into a direct and a crossed gain: wet
    // 0.5 with width 0.7 gives 1.275 and 0.225.
    const float wet = newParameters.wetLevel * 3.0f;
    dryGain.setTargetValue (newParameters.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    // When frozen, the input is cut, damping drops to 0 and feedback rises to 1, so the lines keep
    // circulating what they hold.
    const bool frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;

    damping.setTargetValue (frozen ? 0.0f : parameters.damping * 0.4f);
    // A room size of 0.6 gives 0.6 × 0.28 + 0.7 = 0.868.
    feedback.setTargetValue (frozen ? 1.0f : parameters.roomSize * 0.28f + 0.7f);
}

void ZReverb::setSampleRate (double sampleRate)
{
    const int rate = static_cast<int> (sampleRate);

    for (int i = 0; i < numCombs; ++i)
    {
        comb[0][i].setSize ((rate * combTunings[i]) / 44100);
        comb[1][i].setSize ((rate * (combTunings[i] + stereoSpread)) / 44100);
    }

    for (int i = 0; i < numAllPasses; ++i)
    {
        allPass[0][i].setSize ((rate * allPassTunings[i]) / 44100);
        allPass[1][i].setSize ((rate * (allPassTunings[i] + stereoSpread)) / 44100);
    }

    constexpr double smoothTime = 0.01;
    // Each ramp takes 10 ms of frames (480 at 48 kHz) and jumps to its target.
    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, smoothTime);
}

void ZReverb::reset() noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        for (auto& line : comb[channel])
            line.clear();
        for (auto& line : allPass[channel])
            line.clear();
    }
}

void ZReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int first = 0; first < numSamples; first += pieceFrames)
        processPiece (left + first, right + first, std::min (pieceFrames, numSamples - first));
}

// Each line over the whole piece in turn: a line's state is its own, so the order of lines within a frame does not
// matter, while the combs are summed and the all-passes chained in JUCE's order.
void ZReverb::processPiece (float* left, float* right, int n) noexcept
{
    float input[pieceFrames], damp[pieceFrames], undamped[pieceFrames], feedbackLevel[pieceFrames];
    float out[2][pieceFrames] {};

    for (int k = 0; k < n; ++k)
    {
        // The ramps advance once per frame here, so every line of both channels uses the same
        // values for a given frame.
        input[k] = (left[k] + right[k]) * gain;
        damp[k] = damping.getNextValue();
        undamped[k] = 1.0f - damp[k];
        feedbackLevel[k] = feedback.getNextValue();
    }

    for (int channel = 0; channel < 2; ++channel)
    {
        float* sum = out[channel];

        // The combs side by side, so that their damping filters' chains overlap.
        Line* lines = comb[channel];
        float* buffers[numCombs];
        int index[numCombs], size[numCombs];
        float last[numCombs];
        for (int c = 0; c < numCombs; ++c)
        {
            buffers[c] = lines[c].buffer.get();
            index[c] = lines[c].index;
            size[c] = lines[c].size;
            last[c] = lines[c].last;
        }

        // In stretches that end where the first line wraps, so that no position is checked per frame.
        for (int k = 0; k < n;)
        {
            int stretch = n - k;
            float* at[numCombs];
            for (int c = 0; c < numCombs; ++c)
            {
                // For example, a comb at position 1200 of 1214 limits a 64-frame stretch to 14
                // frames.
                stretch = std::min (stretch, size[c] - index[c]);
                at[c] = buffers[c] + index[c];
            }

            for (int j = 0; j < stretch; ++j, ++k)
            {
                float output[numCombs];
                for (int c = 0; c < numCombs; ++c)
                {
                    output[c] = at[c][j];
                    // This is a one-pole damping filter: at damping 0.4 it keeps 0.4 of its last
                    // value and takes 0.6 of the delayed one.
                    last[c] = undenormalise ((output[c] * undamped[k]) + (last[c] * damp[k]));
                    at[c][j] = undenormalise (input[k] + (last[c] * feedbackLevel[k]));
                }
                for (int c = 0; c < numCombs; ++c)
                    sum[k] += output[c];
            }

            // A stretch never passes any line's end, so reaching the size exactly is the only
            // wrap.
            for (int c = 0; c < numCombs; ++c)
                if ((index[c] += stretch) == size[c])
                    index[c] = 0;
        }

        for (int c = 0; c < numCombs; ++c)
        {
            lines[c].index = index[c];
            lines[c].last = last[c];
        }

        // Each all-pass takes the previous one's output in sum and replaces it in place.
        for (auto& line : allPass[channel])
        {
            float* buffer = line.buffer.get();
            for (int k = 0; k < n;)
            {
                const int stretch = std::min (n - k, line.size - line.index);
                float* at = buffer + line.index;
                for (int j = 0; j < stretch; ++j, ++k)
                {
                    const float buffered = at[j];
                    at[j] = undenormalise (sum[k] + (buffered * 0.5f));
                    sum[k] = buffered - sum[k];
                }
                if ((line.index += stretch) == line.size)
                    line.index = 0;
            }
        }
    }

    for (int k = 0; k < n; ++k)
    {
        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();
        const float outLeft = out[0][k], outRight = out[1][k];
        // Each side gets its own wet sum times wet1, the other side's wet sum times wet2, and its
        // dry input times dry.
        left[k] = outLeft * wet1 + outRight * wet2 + left[k] * dry;
        right[k] = outRight * wet1 + outLeft * wet2 + right[k] * dry;
    }
}
