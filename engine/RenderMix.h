#pragma once

// The per-frame output arithmetic of the render loop. Channels 2n and 2n + 1 form output pair n; pair 0 is the
// main pair.

// Per-frame gains over a run of frames.
struct RunGains
{
    const float* outputGain;
    const float* panLeft;
    const float* panRight;
    bool steady = false; // every frame holds the values of the first
};

// Adds frames from up to to of one voice's run: (left[k], right[k]) times outputGain[k] and the pan gains go to
// index start + k of the main pair and, when outputBus names an existing pair other than the main one, of that pair
// as well.
void addVoiceRun (float* const* channels, int numChannels, int start, int from, int to, const float* left,
                  const float* right, const RunGains& gains, int outputBus) noexcept;

// Clips both samples of every whole pair at index to [-1, 1]; a sample that is not a number becomes 0. With an odd
// channel count the last channel is left alone.
void clipOutputFrame (float* const* channels, int numChannels, int index) noexcept;

// The output gain of the LFO's Expression target: |lfoValue * depth * 0.5 + 0.5|, the product in single precision,
// the sum and its magnitude in double precision, at most maximumGain.
float expressionGain (float lfoValue, float depth) noexcept;

// The output-gain target for an instrument gain in dB: 10^(dB / 20) in single precision, 0 below 0.000001 and at
// most maximumGain. A result that is not finite (a damaged gain) keeps previousTarget.
float outputGainTargetFor (float gainDb, float previousTarget) noexcept;
