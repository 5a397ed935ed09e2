/*
 * Builds a small test instrument whose zones each hold one constant level, and drives it with
 * queued MIDI and block renders. A group is added and activated first, then zones go into it. Each
 * zone gets its own WAV file in the temporary directory, named from a counter so no two names
 * repeat. After a render, soundingZones and voicePlaying scan the voice pool to show which zones
 * the engine picked and which voices still play them.
 */
#include "tests/support/DcZoneEngine.h"

#include "engine/ZGroup.h"
#include "engine/ZVoice.h"
#include "engine/ZZone.h"
#include "tests/support/VoiceTestZones.h"
#include "tests/support/WavWriter.h"

DcZoneEngine::DcZoneEngine()
{
    engine.setSampleRate (44100.0f);
    setEngineStorage (engine, false, true, 64);
    setUnityVelocity (engine);
    setPolyphony (8);
    engine.clear();
}

void DcZoneEngine::setPolyphony (int voices)
{
    engine.settings.polyphony = voices;
    engine.rebuildVoicePool();
}

ZGroup* DcZoneEngine::addGroup (std::int32_t mode)
{
    // The name comes from the number of groups before this one, so the first group is "g0" and the
    // next "g1".
    ZGroup* group = engine.addGroup ("g" + std::to_string (engine.getNumGroups()));
    group->settings.triggerMode = mode;
    engine.activateGroup (group);
    return group;
}

ZZone* DcZoneEngine::addZone (ZGroup* group, const ZoneSpec& spec)
{
    // The file holds 256 one-channel frames, all at spec.level. Root key 60, fixed pitch and loop
    // points 0 and 255 span the whole file, so the voice repeats that level until it is released.
    auto zone = makeUnityZone (engine, dir, "z" + std::to_string (++files) + ".wav",
                               WavWriter().samples (constantSamples (256, 1, spec.level)), [&] (ZZone& z) {
                                   auto& s = z.settings;
                                   s.keyLow = spec.keyLow;
                                   s.keyHigh = spec.keyHigh;
                                   s.velocityLow = spec.velocityLow;
                                   s.velocityHigh = spec.velocityHigh;
                                   s.playMode = spec.playMode;
                                   s.exclusiveGroup = spec.exclusiveGroup;
                                   s.rootKey = 60;
                                   s.fixedPitch = 1;
                                   s.loopStart = 0;
                                   s.loopEnd = 255;
                               });
    // The zone leaves its unique pointer so the group can take the raw pointer. The same pointer
    // is returned for later lookups such as voicePlaying.
    ZZone* raw = zone.release();
    group->addZone (raw);
    return raw;
}

void DcZoneEngine::push (int status, int data1, int data2, std::int32_t offset)
{
    // Splits the status byte into type and channel, so 0x93 is sent as type 0x90 on channel 3.
    engine.pushMidi (status & 0xF0, status & 0x0F, data1, data2, offset);
}

std::vector<std::vector<float>> DcZoneEngine::render (int frames, int channels)
{
    // One zero-filled buffer per channel, each frames long; the engine writes through the pointer
    // array built from them.
    std::vector<std::vector<float>> buffers (static_cast<std::size_t> (channels),
                                             std::vector<float> (static_cast<std::size_t> (frames)));
    std::vector<float*> pointers;
    for (auto& b : buffers)
        pointers.push_back (b.data());
    engine.renderBlock (pointers.data(), channels, frames);
    return buffers;
}

std::vector<const ZZone*> DcZoneEngine::soundingZones() const
{
    std::vector<const ZZone*> zones;
    // Voices that are releasing are skipped, so a note that has just been released no longer
    // counts here even while it still fades out.
    for (int i = 0; i < engine.getNumVoices(); ++i)
        if (engine.getVoice (i)->isActive() && ! engine.getVoice (i)->isReleasing())
            zones.push_back (engine.getVoice (i)->getZone());
    return zones;
}

const ZVoice* DcZoneEngine::voicePlaying (const ZZone* zone) const
{
    // Releasing voices do count here. The first active voice in pool order on the zone is
    // returned, or null if none.
    for (int i = 0; i < engine.getNumVoices(); ++i)
        if (engine.getVoice (i)->isActive() && engine.getVoice (i)->getZone() == zone)
            return engine.getVoice (i);
    return nullptr;
}
