#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/VoiceTestZones.h"
#include "tests/support/WavWriter.h"

namespace
{
struct RunCase
{
    const char* label;
    std::int32_t kernel;
    bool streaming;
    bool moving;           // glide, pitch bend and the LFO on pitch
    std::uint64_t start;   // the zone's start frame
    int rootKey, note;
};

// The output frames (left, right) of one engine playing c, rendered in blocks of blockFrames (each block one run or
// more), offline.
std::vector<float> render (const RunCase& c, const TempDir& dir, int blockFrames)
{
    ZInstrument engine;
    engine.setSampleRate (48000.0f);
    setEngineStorage (engine, c.streaming, true, 1000);
    setUnityVelocity (engine);
    engine.settings.interpolation = c.kernel;
    engine.setNonRealtime (true);
    if (c.moving)
    {
        engine.settings.voiceMode = VoiceMode::legato;
        engine.settings.glideTime = 20.0f;
        engine.settings.lfoSource = LfoSource::none;
        engine.settings.lfoTarget = LfoTarget::pitch;
        engine.settings.lfoDepth = 0.3f;
    }
    engine.rebuildVoicePool();

    const std::size_t frames = c.start + 30000;
    auto zone = makeUnityZone (engine, dir, "run.wav", WavWriter().format (1, 16, 44101).samples (curvedSamples (frames, 1)),
                               [&] (ZZone& z) {
                                   z.settings.rootKey = c.rootKey;
                                   z.settings.fineTuneCents = 13.0f;
                                   z.settings.startFrame = c.start;
                                   z.settings.releaseMs = 30.0f;
                               });
    ZGroup* group = engine.addGroup ("g");
    group->addZone (zone.release());
    engine.activateGroup (group);

    const int totalFrames = 12000;
    std::vector<float> left (static_cast<std::size_t> (blockFrames)), right (left.size()), out;
    float* channels[] = { left.data(), right.data() };
    for (int at = 0; at < totalFrames; at += blockFrames)
    {
        const auto event = [&] (int frame, int type, int data1, int data2) {
            if (frame >= at && frame < at + blockFrames)
                engine.pushMidi (type, 0, data1, data2, frame - at);
        };
        event (0, 0x90, c.note, 100);
        event (3000, 0x90, c.note + 5, 100);
        event (5000, 0xE0, 0, 90);
        event (9000, 0x80, c.note, 0);
        event (9000, 0x80, c.note + 5, 0);
        engine.renderBlock (channels, 2, blockFrames);
        for (std::size_t k = 0; k < left.size(); ++k)
        {
            out.push_back (left[k]);
            out.push_back (right[k]);
        }
    }
    return out;
}
} // namespace

// A voice renders a run of frames at once: runs of any length give exactly the frames that one-frame runs give,
// for memory and streaming voices, each kernel, steady and moving pitch, and positions far into a long sound where
// a low note's sums of increments round.
TEST (VoiceRuns, RunsOfAnyLengthGiveTheFramesOfOneFrameRuns)
{
    const RunCase cases[] = {
        { "memory low", Interpolation::low, false, false, 0, 60, 55 },
        { "memory mid moving", Interpolation::mid, false, true, 0, 60, 62 },
        { "memory high moving", Interpolation::high, false, true, 0, 60, 50 },
        { "streamed low moving", Interpolation::low, true, true, 0, 60, 64 },
        { "streamed high", Interpolation::high, true, false, 0, 60, 71 },
        { "memory low note far in", Interpolation::low, false, false, std::uint64_t { 1 } << 20, 127, 7 },
        { "streamed high note far in", Interpolation::high, true, false, std::uint64_t { 1 } << 20, 127, 7 },
    };

    for (const auto& c : cases)
    {
        TempDir dir;
        const auto reference = render (c, dir, 1);
        ASSERT_GT (std::count_if (reference.begin(), reference.end(), [] (float v) { return v != 0.0f; }), 10000) << c.label;
        for (int blockFrames : { 128, 300 })
        {
            const auto runs = render (c, dir, blockFrames);
            for (std::size_t k = 0; k < reference.size(); ++k)
                ASSERT_EQ (reference[k], runs[k]) << c.label << " block " << blockFrames << " sample " << k;
        }
    }
}
