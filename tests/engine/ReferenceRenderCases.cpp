/*
 * Lists the reference-render cases and renders one of them. A stereo 16-bit WAV, generated from
 * integers, and a one-group, one-zone instrument file are written into a temporary directory. Both
 * are loaded into a ZInstrument at 48 kHz, which is driven block by block with a fixed phrase plus
 * the case's extra events. Each case's instrument and zone callbacks run inside the writer's
 * settings callbacks, the zone one after the whole-sample and envelope values set here, so a case
 * can override those values. Only frames inside the header's windows are returned, interleaved
 * left and right, and an instrument that fails to load yields an empty vector.
 */
#include "tests/engine/ReferenceRenderCases.h"

#include <algorithm>
#include <cstdint>

#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"
#include "tests/support/ZqxWriter.h"

namespace
{
// Used both to generate the sound and to set the zone to the whole sample.
constexpr int soundFrames = 30000;
// MIDI status values with the channel nibble clear.
constexpr int noteOn = 0x90, noteOff = 0x80, pitchBend = 0xE0;

// A triangle wave of the given period in frames and peak, in integers so the sound is the same on every platform.
std::int64_t triangle (int frame, int period, int peak)
{
    // Rises from -peak at frame 0 to +peak at half a period and falls back: period 200, peak 7000
    // gives phase 0 → -7000, frame 50 → 0, frame 100 → 14000 → 7000. The largest product, 29999 ·
    // 4 · 7000 ≈ 8.4e8, still fits in an int.
    const int phase = (frame * 4 * peak / period) % (4 * peak);
    return phase < 2 * peak ? phase - peak : 3 * peak - phase;
}

// Two triangles per channel, one low and one near the top of the band, and a little noise: every kernel gives a
// different result on this sound.
std::vector<std::int64_t> referenceSound()
{
    std::vector<std::int64_t> samples;
    std::uint32_t noise = 12345u;
    auto next = [&noise] {
        // A linear congruential step; unsigned wraparound is defined behaviour, so the sequence is
        // the same everywhere. The top 12 bits give 0 to 4095, shifted to -2048 to 2047.
        noise = noise * 1664525u + 1013904223u;
        return static_cast<std::int64_t> (noise >> 20) - 2048;
    };
    for (int i = 0; i < soundFrames; ++i)
    {
        // The peak is about 7000 + 1800 + 1024 on the left and 6000 + 1500 + 1024 on the right,
        // inside the 16-bit range of the WAV.
        samples.push_back (triangle (i, 200, 7000) + triangle (i, 13, 1800) + next() / 2);
        samples.push_back (triangle (i, 301, 6000) + triangle (i, 7, 1500) + next() / 2);
    }
    return samples;
}

// Chords, a high note that runs into the end of the sound, releases.
const std::vector<ReferenceRenderCase::Event> phrase {
    { 0, noteOn, 60, 100 },   { 1000, noteOn, 67, 80 },  { 2500, noteOn, 52, 120 }, { 4600, noteOn, 84, 90 },
    { 6000, noteOff, 60, 0 }, { 8000, noteOff, 67, 0 },  { 11000, noteOff, 52, 0 },
};

void inMemory (ZInstrumentSettings& s) { s.savedDiskStreaming = 0; }

void streamed (ZInstrumentSettings& s)
{
    s.savedDiskStreaming = 1;
    s.savedStreamBufferFrames = 4096;
}

void looped (ZZoneSettings& z)
{
    z.playMode = PlayMode::loop;
    // An 800-frame loop well inside the 30000-frame sound.
    z.loopStart = std::uint64_t { 5000 };
    z.loopEnd = std::uint64_t { 5800 };
}

auto withInterpolation (std::int32_t kernel)
{
    // Every kernel case also forces in-memory playback, so it differs from the plain case only in
    // interpolation.
    return [kernel] (ZInstrumentSettings& s) {
        inMemory (s);
        s.interpolation = kernel;
    };
}

auto gliding (std::int32_t mode)
{
    return [mode] (ZInstrumentSettings& s) {
        inMemory (s);
        s.voiceMode = mode;
        s.glideTime = 60.0f;
    };
}
} // namespace

const std::vector<ReferenceRenderCase>& referenceRenderCases()
{
    // Built once on the first call and returned by reference afterwards. The names must be unique,
    // because they name the test instances and are looked up in the reference table.
    static const std::vector<ReferenceRenderCase> cases {
        { "high", withInterpolation (Interpolation::high), {}, {} },
        { "mid", withInterpolation (Interpolation::mid), {}, {} },
        { "low", withInterpolation (Interpolation::low), {}, {} },
        { "loop", withInterpolation (Interpolation::high), looped, {} },
        { "lowLoop", withInterpolation (Interpolation::low), looped, {} },
        { "monoGlide", gliding (VoiceMode::mono), {}, {} },
        { "legatoGlide", gliding (VoiceMode::legato), {}, {} },
        { "pitchBend", inMemory, {}, { { 1500, pitchBend, 0, 96 }, { 3500, pitchBend, 127, 20 }, { 7000, pitchBend, 0, 64 } } },
        { "lfoPitch",
          [] (ZInstrumentSettings& s) {
              inMemory (s);
              s.lfoTarget = LfoTarget::pitch;
              s.lfoSource = LfoSource::none;
              s.lfoWaveform = LfoWaveform::sine;
              s.lfoRate = 6.0f;
              s.lfoDepth = 0.5f;
          },
          {},
          {} },
        { "streaming", streamed, {}, {} },
        { "streamingLoop", streamed, looped, {} },
        { "effects",
          [] (ZInstrumentSettings& s) {
              inMemory (s);
              s.distortionEnabled = 1;
              s.distortionDrive = 2.0f;
              s.convolutionEnabled = 1;
              s.delayEnabled = 1;
              s.delayTime = 0.03f;
              s.delayFeedback = 0.3f;
              s.delayMix = 0.4f;
              s.chorusEnabled = 1;
              s.reverbEnabled = 1;
              s.reverbMix = 0.3f;
          },
          {},
          {} },
    };
    return cases;
}

std::vector<float> renderReferenceCase (const ReferenceRenderCase& c)
{
    using namespace ReferenceRender;

    // The directory lives until the function returns, so its files stay on disk for loading and
    // the whole render.
    TempDir dir;
    const auto wav = dir.file ("sound.wav");
    WavWriter().format (2, 16).samples (referenceSound()).write (wav);

    const auto path = dir.file ("reference.zqx");
    ZqxWriter()
        .instrumentSettings ([&] (ZInstrumentSettings& s) {
            if (c.instrument)
                c.instrument (s);
        })
        .group ("g")
        .groupSettings ([] (ZGroupSettings& g) { g.active = 1; })
        .zone (wav,
               [&] (ZZoneSettings& z) {
                   wholeSample (soundFrames) (z);
                   z.attackMs = 4.0f;
                   z.decayMs = 150.0f;
                   z.sustainDb = -6.0f;
                   z.releaseMs = 90.0f;
                   if (c.zone)
                       c.zone (z);
               })
        .write (path);

    ZInstrument engine;
    engine.setSampleRate (48000.0f);
    // The empty result makes the caller's size check report the failed load.
    if (! engine.loadFromFile (path))
        return {};
    // Streaming cases render offline, where a voice never plays a stream block before it is filled.
    engine.setNonRealtime (true);

    // The shared phrase is copied, so appending a case's events never changes it for later cases.
    auto events = phrase;
    events.insert (events.end(), c.extraEvents.begin(), c.extraEvents.end());

    std::vector<float> left (renderFrames), right (renderFrames);
    // 14400 / 480 gives exactly 30 blocks. Each event goes into the block holding its frame, at an
    // offset inside it; for example, the note at 2500 goes into the block starting at 2400, at
    // offset 100.
    for (int start = 0; start < renderFrames; start += blockFrames)
    {
        for (const auto& e : events)
            if (e.frame >= start && e.frame < start + blockFrames)
                engine.pushMidi (e.type, 0, e.data1, e.data2, e.frame - start);
        // Offsetting by start makes each block write its own slice of the full-length buffers.
        float* channels[] = { left.data() + start, right.data() + start };
        engine.renderBlock (channels, 2, blockFrames);
    }

    std::vector<float> kept;
    // Six windows of 40 frames give 240 frames, 480 values; the last window ends at 12999, inside
    // the 14400 rendered frames.
    for (int w : windowStarts)
        for (int k = w; k < w + windowFrames; ++k)
        {
            kept.push_back (left[static_cast<std::size_t> (k)]);
            kept.push_back (right[static_cast<std::size_t> (k)]);
        }
    return kept;
}
