#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TempDir;
class WavWriter;
class ZInstrument;
class ZZone;

// Zones for voice tests and benchmarks, built from WAV files the test writes.

// Sets the engine's active storage settings, which zones and voices built afterwards take on.
void setEngineStorage (ZInstrument& engine, bool diskStreaming, bool int16Samples, int streamBufferFrames);

// Velocity floor and offset 0 dB: every velocity plays at gain 1.
void setUnityVelocity (ZInstrument& engine);

// A zone over the WAV file, with no attack, no decay, full sustain, unity gain and centre pan, so that a voice
// playing it at its root key outputs the stored samples. `edit` may change its settings before the zone is
// validated and its data prepared. Fails the test when the sample does not open.
std::unique_ptr<ZZone> makeUnityZone (ZInstrument& engine, const TempDir& dir, const std::string& fileName,
                                      const WavWriter& wav, const std::function<void (ZZone&)>& edit = {});

// 16-bit interleaved samples: frame i holds i on the left and -1 - i on the right (mono: only i), wrapping at
// 16 bits, so every output shows which source frame and channel produced it.
std::vector<std::int64_t> frameIndexSamples (std::size_t frames, int channels);

// 16-bit interleaved samples of a curved shape, for interpolation tests where the kernels differ.
std::vector<std::int64_t> curvedSamples (std::size_t frames, int channels);
