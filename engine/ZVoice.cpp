/*
 * Implements ZVoice's per-frame playback. start records a note as pending while a steal waits,
 * re-targets an active voice, or sets up a fresh note through startNewNote; in each playing case
 * setUpGlide and updateIncrement then fix the pitch step and the voice joins the engine's sounding
 * list. render reads an interpolated frame, advances the envelope and applies it with the ramped
 * gains. It then moves glide and pitch and advances the position through any loop. steal marks a
 * restart and releases; the envelope then runs fast, and stop() starts the recorded note.
 */
#include "engine/ZVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/GainLimits.h"
#include "engine/Interpolation.h"
#include "engine/SettingsEnums.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"

namespace
{
// The gain ramp's step: single-precision 0.01 widened.
constexpr double gainStep = static_cast<double> (0.01f);

EnvelopeRates ratesOf (const ZZone& zone) noexcept
{
    return { zone.attackRate, zone.decayRate, zone.releaseRate, zone.sustainLevel };
}

bool loops (const ZZone& zone) noexcept
{
    // Depends on the enum order: every play mode at or above loop loops.
    return zone.settings.playMode >= PlayMode::loop;
}
} // namespace

bool ZVoice::start (ZZone* newZone, std::uint8_t newNote, std::uint8_t velocity, std::uint8_t channelTag)
{
    if (newZone == nullptr)
        return false;

    // While a steal waits, start only overwrites the recorded note, so the latest one plays when
    // stop() runs.
    if (pendingRestart)
    {
        pendingZone = newZone;
        pendingNote = newNote;
        pendingVelocity = velocity;
        pendingChannel = channelTag;
        return false;
    }

    // A re-target keeps its stream going, and with it the frame before the current stream block.
    const bool retarget = isActive();

    if (! retarget)
    {
        // The previous stream frame is cleared only for a fresh note.
        previousLeft = previousRight = 0.0f;
        startNewNote (*newZone, newNote, velocity);
    }

    setUpGlide (retarget, newNote);
    updateIncrement();
    channel = channelTag;
    envelope.startAttack();
    sustained = false;
    // Stored with release ordering after all the fields are set, pairing with the acquire read in
    // isActive() on other threads.
    active.store (true, std::memory_order_release);
    instrument.addSoundingVoice (*this);
    return true;
}

void ZVoice::startNewNote (ZZone& newZone, std::uint8_t newNote, std::uint8_t velocity)
{
    const auto& settings = instrument.settings;
    zone = &newZone;
    mono = newZone.isMono();
    int16Samples = settings.use16BitSamples != 0;
    streamBufferFrames = settings.streamBufferFrames;
    interpolation = settings.interpolation;
    position = static_cast<double> (newZone.settings.startFrame.load());

    envelope.level = 0.0f;
    fastReleasing = false;
    increment = 1.0;
    note = originNote = newNote;
    glideRatio = 1.0f;
    pitchModulated = false;

    const float engineRate = instrument.getSampleRate();
    baseIncrement = static_cast<float> (static_cast<float> (newZone.getSoundSampleRate()) / engineRate);

    // In 64 bits: the stored values may be any 32-bit integers.
    const float curve = ZInstrument::velocityCurveValue (settings.velocityCurve, velocity);
    const std::int64_t floorDb = settings.velocityFloorDb;
    const std::int64_t offsetDb = settings.velocityOffsetDb;
    // With floor -30 and offset 0, a curve value of 1 gives 1 × 30 - 30 = 0 dB and a value of 0
    // gives -30 dB. The result is capped at maximumGainDb.
    const float levelDb = curve * static_cast<float> (std::llabs (floorDb + offsetDb)) + static_cast<float> (floorDb);
    velocityGain = ZInstrument::decibelsToGain (std::min (levelDb, maximumGainDb));

    const float zoneGain = newZone.gain;
    gainLeft = static_cast<double> (newZone.leftGain * zoneGain * velocityGain);
    gainRight = static_cast<double> (newZone.rightGain * zoneGain * velocityGain);

    const ZGroup* group = newZone.getGroup();
    const float tune = group != nullptr ? static_cast<float> (group->settings.tune) : 0.0f;
    // Group tune is in semitones and fine tune in cents. For example, tune 1, fine 50, note 62 and
    // root 60 give 1.5 + 2 = 3.5 semitones.
    float semitones = (tune * 100.0f + newZone.settings.fineTuneCents) / 100.0f;
    if (newZone.settings.fixedPitch == 0)
        semitones += static_cast<float> (static_cast<std::int64_t> (newNote) - newZone.settings.rootKey);
    baseIncrement = baseIncrement * static_cast<double> (ZInstrument::semitonesToRatio (semitones));

    // The starting gains above already include the curve's gain. Only the ramp targets in
    // rampGains see the gain of 1.
    if (newZone.settings.ignoreVelocity != 0)
        velocityGain = 1.0f;
}

void ZVoice::setUpGlide (bool retarget, std::uint8_t newNote)
{
    const auto& settings = instrument.settings;
    const std::int32_t voiceMode = settings.voiceMode;
    glideTime = voiceMode != VoiceMode::poly ? static_cast<float> (settings.glideTime) : 0.0f;

    if (retarget)
    {
        // Legato: baseIncrement still tunes for originNote, so the target is measured from it.
        // With origin 60 and new note 67, the target is 2^(7/12), about 1.498.
        glideTarget = ZInstrument::semitonesToRatio (static_cast<float> (static_cast<int> (newNote) - originNote));
        note = newNote;
    }
    else
    {
        // A fresh note starts at the last note's pitch relative to its own and glides to ratio 1.
        // With last note 60 and new note 72, it starts at 0.5.
        const int fromLastNote = instrument.getLastNote() - static_cast<int> (newNote);
        glideRatio = ZInstrument::semitonesToRatio (static_cast<float> (fromLastNote));
        glideTarget = 1.0f;
    }

    // The step is per output frame. Gliding from 0.5 to 1 over 100 ms at 48000 Hz spans 4800
    // frames, a step of about 0.000104.
    if (glideTime > 0.0f)
        glideStep = (glideTarget - glideRatio) / (glideTime * instrument.getSampleRate() / 1000.0f);
    else
        glideRatio = glideTarget;

    // Poly mode never glides; its glideTime is already 0.
    if (voiceMode == VoiceMode::poly)
        glideRatio = glideTarget = 1.0f;
}

void ZVoice::updateIncrement()
{
    float ratio = instrument.getPitchRatio() * glideRatio;
    pitchModulated = false;

    if (instrument.settings.lfoTarget == LfoTarget::pitch)
    {
        const float modulation = instrument.getLfoModulation();
        ratio *= ZInstrument::semitonesToRatio (modulation);
        pitchModulated = modulation != 0.0f;
    }

    // Computed in float, then widened. The negated comparison also catches NaN and holds it at
    // maximumIncrement.
    increment = static_cast<double> (static_cast<float> (baseIncrement) * ratio);
    if (! (increment <= maximumIncrement))
        increment = maximumIncrement;
}

bool ZVoice::render (float& left, float& right)
{
    if (! isActive())
        return false;

    left = right = 0.0f;
    readInterpolated (position, left, right);

    advanceEnvelope();
    if (! isActive())
        return false;

    left *= envelope.level;
    right *= envelope.level;
    rampGains (left, right);

    if (glideTime > 0.0f)
    {
        // The final step snaps to the target instead of overshooting it.
        if (std::fabs (glideStep) > std::fabs (glideTarget - glideRatio))
            glideRatio = glideTarget;
        else
            glideRatio += glideStep;

        updateIncrement();
    }
    else if (instrument.isPitchGliding() || instrument.settings.lfoDepth > 0.0f || pitchModulated)
    {
        // Without a glide, the step is recomputed only while the bend is moving, the LFO has
        // depth, or the last update applied a detune. Otherwise the previous increment stays.
        updateIncrement();
    }

    advancePosition();
    return isActive();
}

void ZVoice::rampGains (float& left, float& right)
{
    const float zoneGain = zone->gain;
    const auto targetLeft = static_cast<double> (zoneGain * zone->leftGain * velocityGain);
    const auto targetRight = static_cast<double> (zoneGain * zone->rightGain * velocityGain);

    auto ramp = [] (double& current, double target) {
        if (std::fabs (current - target) < gainStep)
            current = target;
        else
            current += current < target ? gainStep : -gainStep;
    };

    ramp (gainLeft, targetLeft);
    ramp (gainRight, targetRight);
    left = static_cast<float> (static_cast<double> (left) * gainLeft);
    right = static_cast<float> (static_cast<double> (right) * gainRight);
}

void ZVoice::advancePosition()
{
    const auto& settings = zone->settings;
    double next = position + increment;

    if (loops (*zone))
    {
        const auto loopStart = static_cast<double> (settings.loopStart.load());
        const auto loopEnd = static_cast<double> (settings.loopEnd.load());

        // A loop needs loopEnd above loopStart. With a loop of 100 to 200, position 199.5 and
        // increment 1, next is 200.5 and wraps to 100.5.
        if (next - loopEnd >= 0.0 && loopEnd > loopStart)
        {
            // With the same loop, a next of 450 first becomes 350, then 100 + fmod(250, 100) =
            // 150.
            next = loopStart + (next - loopEnd);

            // An increment longer than the loop: wrap by whole loop lengths so the note stays in its loop.
            if (next >= loopEnd)
                next = loopStart + std::fmod (next - loopStart, loopEnd - loopStart);
        }
    }

    position = next;

    // Also stops a voice whose position left the sound (a NaN pitch, a negative rate).
    if (! (next >= 0.0 && next < static_cast<double> (settings.endFrame.load())))
        stop();
}

void ZVoice::advanceEnvelope()
{
    // The fast flag is set while a restart is pending or after fastRelease. A false result means
    // the envelope has finished; stop() may then start the pending note.
    if (! envelope.advance (ratesOf (*zone), pendingRestart || fastReleasing))
        stop();
}

void ZVoice::readInterpolated (double readPosition, float& left, float& right)
{
    const double whole = std::trunc (readPosition);
    const double fraction = readPosition - whole;
    const int n = streamBufferFrames;

    // A streaming voice's position grows for as long as the note loops: reduced to the half before it narrows.
    auto wholeFrames = static_cast<std::int64_t> (whole);
    if (streaming)
        wholeFrames %= n;
    const int i = static_cast<int> (wholeFrames);

    // An exact frame position needs no interpolation.
    if (fraction == 0.0)
    {
        readFrame (i, left, right, false);
        return;
    }

    float l[4] = {}, r[4] = {};

    // At frame 0 of a preloaded sound, l[0] stays 0.
    if (i - 1 >= 0)
        readFrame (i - 1, l[0], r[0], false);
    readFrame (i, l[1], r[1], false);

    if (streaming)
    {
        // The frame before index 0 belongs to the previous stream block and is kept in
        // previousLeft and previousRight.
        if (i == 0)
        {
            l[0] = previousLeft;
            r[0] = previousRight;
        }

        // Frames past the buffer's end come from its start and are flagged as the other half. With
        // n 1024 and i 1023, frames 0 and 1 are read that way.
        if (i + 1 < n)
            readFrame (i + 1, l[2], r[2], false);
        else
            readFrame (0, l[2], r[2], true);

        if (i + 2 < n)
            readFrame (i + 2, l[3], r[3], false);
        else
            readFrame (i + 2 - n, l[3], r[3], true);
    }
    else
    {
        readFrame (i + 1, l[2], r[2], false);
        readFrame (i + 2, l[3], r[3], false);
    }

    const auto t = static_cast<float> (fraction);
    left = interpolate4 (t, l[0], l[1], l[2], l[3], interpolation);
    // A mono sound copies left into right.
    right = mono ? left : interpolate4 (t, r[0], r[1], r[2], r[3], interpolation);
}

void ZVoice::readFrame (int frame, float& left, float& right, bool)
{
    // The base voice reads preloaded frames and ignores the half flag.
    zone->readPreloadFrame (static_cast<std::uint64_t> (frame), left, right);
}

void ZVoice::release()
{
    if (isActive())
        envelope.releasing = true;
}

void ZVoice::fastRelease()
{
    if (isActive())
    {
        // The flag makes advanceEnvelope use the fast rate.
        fastReleasing = true;
        envelope.releasing = true;
    }
}

void ZVoice::stop()
{
    // Clearing active first makes the pending start take the fresh-note path. Clearing
    // pendingRestart first lets that start play the note instead of recording it again.
    active.store (false, std::memory_order_release);
    fastReleasing = false;

    if (pendingRestart)
    {
        pendingRestart = false;

        if (pendingZone != nullptr)
            start (pendingZone, pendingNote, pendingVelocity, pendingChannel);
    }
}

void ZVoice::steal (ZZone*, std::uint8_t, std::uint8_t, std::uint8_t)
{
    if (pendingRestart)
    {
        // A second steal while one is pending stops the voice at once; stop() then starts the
        // recorded pending note, if there is one.
        stop();
        return;
    }

    // From here until stop(), start() only records the new note.
    pendingRestart = true;
    release();
}

void ZVoice::cancelPending()
{
    pendingRestart = false;
    pendingZone = nullptr;
}

bool ZVoice::matchesPending (std::uint8_t pendingNoteNumber, std::uint8_t channelTag) const noexcept
{
    // A pending channel of 0 matches any channel tag.
    return pendingRestart && pendingNote == pendingNoteNumber && (pendingChannel == channelTag || pendingChannel == 0);
}
