#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ZInstrument.h"
#include "tests/support/TempDir.h"

// An engine at the given rate with one active group holding one zone over the whole keyboard: the stereo 16-bit
// sound (44,100 Hz, root key 60) looping from loopStart to loopEnd at full gain and level. Notes sound until they
// are released. In memory mode unless diskStreaming is set (then with the engine's default stream length). For
// benchmarks that play many voices from one sample.
class LoopedSoundEngine
{
public:
    LoopedSoundEngine (float sampleRate, int polyphony, std::int32_t interpolation,
                       const std::vector<std::int64_t>& interleavedStereo, std::uint64_t loopStart, std::uint64_t loopEnd,
                       bool diskStreaming = false);

    void noteOn (int note, int velocity = 127) { engine.pushMidi (0x90, 0, note, velocity, 0); }
    // Renders frames in blocks of blockFrames into the main pair.
    void render (int frames, int blockFrames = 512);

    TempDir dir;
    ZInstrument engine;

private:
    std::vector<float> left, right;
};
