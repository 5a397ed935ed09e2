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

// Where a streaming voice reads over a run: one stretch of contiguous frames (its preload or one stream block),
// frame 0 of which lies at stream position base.
struct StreamWindow
{
    // The voice's stream position: where the run's first frame reads, left after the last frame it renders.
    double* position = nullptr;
    double base = 0.0;
    // A frame whose position less base lies from 1 up to (not including) this one reads all four kernel points
    // inside the stretch.
    double readEnd = 0.0;
    // A frame whose next position reaches this one may move on to another block: it goes through render().
    double blockEnd = 0.0;
};
