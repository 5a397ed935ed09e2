/*
 * Sets up a benchmark engine that plays one looped stereo sample, then renders it in fixed-size
 * blocks into two reused buffers. The engine's rate, storage, velocity, interpolation and
 * polyphony are all set before rebuildVoicePool. The zone goes into its group before the group is
 * activated.
 */
#include "tests/support/LoopedSoundEngine.h"

#include <algorithm>

#include "engine/SettingsEnums.h"
#include "engine/ZGroup.h"
#include "engine/ZZone.h"
#include "tests/support/VoiceTestZones.h"
#include "tests/support/WavWriter.h"

LoopedSoundEngine::LoopedSoundEngine (float sampleRate, int polyphony, std::int32_t interpolation,
                                      const std::vector<std::int64_t>& interleavedStereo, std::uint64_t loopStart,
                                      std::uint64_t loopEnd, bool diskStreaming)
{
    engine.setSampleRate (sampleRate);
    // In streaming mode the stream length passed is the engine's own streamBufferFrames; in memory
    // mode 1024 is passed.
    setEngineStorage (engine, diskStreaming, true, diskStreaming ? engine.settings.streamBufferFrames.load() : 1024);
    setUnityVelocity (engine);
    engine.settings.interpolation = interpolation;
    engine.settings.polyphony = polyphony;
    engine.rebuildVoicePool();

    // A two-channel, 16-bit file built from the interleaved samples as given.
    auto zone = makeUnityZone (engine, dir, "looped.wav", WavWriter().format (2, 16).samples (interleavedStereo),
                               [&] (ZZone& z) {
                                   z.settings.rootKey = 60;
                                   z.settings.playMode = PlayMode::loop;
                                   z.settings.loopStart = loopStart;
                                   z.settings.loopEnd = loopEnd;
                               });
    ZGroup* group = engine.addGroup ("g");
    group->addZone (zone.release());
    engine.activateGroup (group);
}

void LoopedSoundEngine::render (int frames, int blockFrames)
{
    // The buffers hold one block and every block overwrites them, so only the last block's output
    // remains afterwards.
    left.resize (static_cast<std::size_t> (blockFrames));
    right.resize (static_cast<std::size_t> (blockFrames));
    float* channels[] = { left.data(), right.data() };
    // The last block is shortened to what is left. For 1200 frames in blocks of 512, the engine
    // renders 512, 512 and 176. With zero frames nothing is rendered.
    for (int done = 0; done < frames; done += blockFrames)
        engine.renderBlock (channels, 2, std::min (blockFrames, frames - done));
}
