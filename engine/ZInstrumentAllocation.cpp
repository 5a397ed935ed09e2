/*
 * Starts and stops voices for note events while the render loop holds the structure lock. A
 * note-on reaches triggerZones, which picks one zone or walks a stack of zones. For each zone it
 * chokes the zone's exclusive group, asks allocateVoice for a voice and starts it.
 * Release-triggered groups go through triggerReleaseZones, which rescales the velocity first.
 * allocateVoice applies the mono or legato voice mode, then prefers an idle voice and otherwise
 * steals the oldest one; releaseNote ends or sustains matching voices, and playsThroughNoteOff
 * says which zones ignore note-off.
 */
#include "engine/ReleaseTrigger.h"
#include "engine/SettingsEnums.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZVoice.h"
#include "engine/ZZone.h"
#include "engine/platform/Clock.h"

// Voice triggering, inside the render loop (the structure lock is held).

void ZInstrument::triggerZones (ZGroup* group, const ZMidiEvent& event)
{
    const auto& s = group->settings;
    const std::uint8_t note = event.data1;
    const std::uint8_t playedVelocity = event.data2;
    // Outside channel mode the tag is 0. In channel mode triggerChannel 0 gives tag 1, which
    // matches the channel()+1 that dispatchEvent hands to releaseNote.
    const auto tag = static_cast<std::uint8_t> (s.triggerMode == TriggerMode::channel ? s.triggerChannel + 1 : 0);
    const std::int32_t fixed = settings.fixedVelocity;
    // A fixed velocity of 1 to 127 replaces the played one for the voice only, while zone picking
    // below still uses the played velocity. Example: fixed 100, played 30 picks zones for 30 and
    // starts them at 100; fixed 0 or 200 keeps 30.
    const auto voiceVelocity = fixed >= 1 && fixed <= 127 ? static_cast<std::uint8_t> (fixed) : playedVelocity;

    const auto play = [&] (ZZone* zone) {
        // Choking comes before allocation, so it also fast-releases a voice that an earlier zone
        // of the same stack started in that exclusive group.
        chokeExclusiveGroup (zone->settings.exclusiveGroup);
        if (ZVoice* voice = allocateVoice())
        {
            voice->setStartTime (platform::nowMilliseconds());
            voice->start (zone, note, voiceVelocity, tag);
        }
        // Set even when no voice was handed out, so legato mode compares against the last
        // requested note.
        lastNote = note;
    };

    if (s.zoneSelection != ZoneSelection::stack)
    {
        if (ZZone* zone = group->pickZone (note, playedVelocity))
            play (zone);
    }
    else
    {
        // Stack mode plays every zone the group returns until it returns null.
        while (ZZone* zone = group->nextStackedZone (note, playedVelocity))
            play (zone);
    }

    if (settings.lfoSource == LfoSource::velocity)
        settings.lfoDepth = velocityCurveValue (settings.velocityCurve, playedVelocity);
}

void ZInstrument::triggerReleaseZones (ZGroup* group, const ZMidiEvent& event)
{
    const auto note = static_cast<std::size_t> (event.data1);
    ZMidiEvent released = event;
    // The new velocity comes from the note-on velocity and time stored by dispatchEvent, the
    // milliseconds since then, and the group's release decay time.
    released.data2 = static_cast<std::uint8_t> (releaseTriggerVelocity (
        noteVelocity[note], platform::nowMilliseconds() - noteOnTime[note], group->settings.releaseDecayTime));
    triggerZones (group, released);
}

void ZInstrument::chokeExclusiveGroup (std::int32_t number)
{
    // Exclusive group 0 means no group, so it chokes nothing.
    if (number == 0)
        return;

    for (int i = 0; i < voiceCount; ++i)
    {
        ZVoice& voice = *voiceTable[i];
        if (voice.isActive() && voice.getZone() != nullptr && voice.getZone()->settings.exclusiveGroup == number)
            voice.fastRelease();
    }
}

ZVoice* ZInstrument::allocateVoice()
{
    if (voiceCount < 1)
        return nullptr;

    const auto mode = settings.voiceMode.load();

    // Mono: every sounding voice fast-releases and a voice is then found below, so the new note
    // plays alone. This is skipped while destroying.
    if (mode == VoiceMode::mono && ! destroying)
    {
        for (int i = 0; i < voiceCount; ++i)
            if (voiceTable[i]->isActive())
                voiceTable[i]->fastRelease();
    }
    else if (mode == VoiceMode::legato)
    {
        // Legato: the first active voice is reused, and stolen first if it is releasing the last
        // note. If no voice is active, the search falls through to a free voice.
        for (int i = 0; i < voiceCount; ++i)
        {
            ZVoice* voice = voiceTable[i];
            if (! voice->isActive())
                continue;
            if (voice->isReleasing() && voice->getNote() == lastNote)
                voice->steal (nullptr, 0, 0, 0);
            return voice;
        }
    }

    // A free voice first. A voice with a restart pending is passed over while another candidate exists: handing
    // it out again would drop its pending note and give the new one its pitch.
    for (int i = 0; i < voiceCount; ++i)
        if (! voiceTable[i]->isActive() && ! voiceTable[i]->hasPendingRestart())
            return voiceTable[i];

    // Every voice sounds: steal the one that started first (ties: the lowest index).
    const auto oldestVoice = [this] (bool skipPending) -> ZVoice* {
        ZVoice* oldest = nullptr;
        // Starting above any start time, so the first voice checked with a smaller time becomes
        // the candidate.
        double best = 1.0e37;
        for (int i = 0; i < voiceCount; ++i)
        {
            ZVoice* voice = voiceTable[i];
            if (skipPending && voice->hasPendingRestart())
                continue;
            if (voice->getStartTime() < best)
            {
                best = voice->getStartTime();
                oldest = voice;
            }
        }
        return oldest;
    };

    // Voices with a pending restart are only considered when every voice has one. voiceTable[0] is
    // the last fallback when no start time is below 1.0e37.
    ZVoice* oldest = oldestVoice (true);
    if (oldest == nullptr)
        oldest = oldestVoice (false);
    if (oldest == nullptr)
        oldest = voiceTable[0];
    oldest->steal (nullptr, 0, 0, 0);
    return oldest;
}

void ZInstrument::releaseNote (std::uint8_t note, std::uint8_t tag)
{
    // Read once so every voice in this pass sees the same pedal state.
    const bool pedalDown = sustainPedal;
    for (int i = 0; i < voiceCount; ++i)
    {
        ZVoice& voice = *voiceTable[i];

        // An idle or already releasing voice can only hold a pending note, so only that is
        // checked.
        if (! voice.isActive() || voice.isReleasing())
        {
            // A pending note is spared as a sounding one would be: a one-shot zone or a release-triggered one
            // (which this very note-off may just have queued) plays on.
            if (voice.matchesPending (note, tag) && ! playsThroughNoteOff (voice.getPendingZone()))
                voice.cancelPending();
            continue;
        }

        // A voice on channel 0 answers any tag; otherwise the tags must match. Example: tag 3
        // releases voices on channel 0 or 3.
        if (playsThroughNoteOff (voice.getZone()) || voice.getNote() != note
            || (voice.getChannel() != 0 && voice.getChannel() != tag))
            continue;

        // With the pedal down the voice is only marked sustained; handleController releases voices
        // when the pedal value drops below 64.
        if (pedalDown)
            voice.setSustained (true);
        else
            voice.release();
    }
}

bool ZInstrument::playsThroughNoteOff (const ZZone* zone) noexcept
{
    if (zone == nullptr)
        return false;
    const ZGroup* group = zone->getGroup();
    // A zone plays through when it is one-shot or its group is release-triggered; a zone without a
    // group is judged by its play mode alone.
    return zone->settings.playMode == PlayMode::oneShot || (group != nullptr && group->settings.releaseTrigger != 0);
}
