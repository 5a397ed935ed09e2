#pragma once

// The per-frame output arithmetic of the render loop. Channels 2n and 2n + 1 form output pair n; pair 0 is the
// main pair.

struct OutputGains
{
    float outputGain = 1.0f;
    float panLeft = 1.0f;
    float panRight = 1.0f;
};

// Adds one voice frame at index: (left, right) times the output gain and the pan gains go to the main pair and,
// when outputBus names an existing pair other than the main one, to that pair as well.
void addVoiceFrame (float* const* channels, int numChannels, int index, float left, float right,
                    const OutputGains& gains, int outputBus) noexcept;

// Clips both samples of every whole pair at index to [-1, 1]; a sample that is not a number becomes 0. With an odd
// channel count the last channel is left alone.
void clipOutputFrame (float* const* channels, int numChannels, int index) noexcept;

// The output gain of the LFO's Expression target: |lfoValue * depth * 0.5 + 0.5|, the product in single precision,
// the sum and its magnitude in double precision, at most maximumGain.
float expressionGain (float lfoValue, float depth) noexcept;

// The output-gain target for an instrument gain in dB: 10^(dB / 20) in single precision, 0 below 0.000001 and at
// most maximumGain. A result that is not finite (a damaged gain) keeps previousTarget.
float outputGainTargetFor (float gainDb, float previousTarget) noexcept;
