#pragma once

// The engine's per-frame values over a run of frames between two events, computed before the voices render the
// run: what the voices and the output mix read for frame k (0 <= k < frames) of the run.
struct VoiceRun
{
    static constexpr int maxFrames = 128;

    int frames = 0;
    float pitchRatio[maxFrames] {};
    bool pitchGliding[maxFrames] {};
    bool anyPitchGliding = false;
    float lfoValue[maxFrames] {};
    float outputGain[maxFrames] {};
    float panLeft[maxFrames] {};
    float panRight[maxFrames] {};
    // The output gain and both pan gains hold one value over the whole run.
    bool steadyOutputGains = false;
};
