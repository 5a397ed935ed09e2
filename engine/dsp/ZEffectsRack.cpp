/*
 * Derives effect parameters from instrument settings and runs the output pair through the enabled
 * stages. update writes the values into shared fields and then raises a version counter with
 * release order. processRun compares that counter with the version last applied; when they differ,
 * applyParameters hands the fields to the units before any frame is processed. prepare fixes the
 * sample rate, readies every unit and applies the parameters at once.
 */
#include "engine/dsp/ZEffectsRack.h"

#include "engine/SettingsEnums.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A setting read as an amount between 0 and 1; one that is not finite gives the fallback.
    float amount (float value, float fallback) noexcept
    {
        // For example, 1.5 gives 1, -0.2 gives 0, and NaN or infinity gives the fallback.
        return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : fallback;
    }

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }
}

ZEffectsRack::ZEffectsRack() = default;

float ZEffectsRack::delayLineTime (std::int32_t sync, float freeTime, float bpm, std::int32_t denominator) noexcept
{
    // Sync 0 and any index past the divisor table fall back to the free time. The negated test
    // also sends a NaN tempo there.
    if (sync < 1 || sync >= static_cast<std::int32_t> (delaySyncDivisors.size()) || ! (bpm > 0.0f))
        return freeTime;

    const auto divisor = static_cast<double> (static_cast<float> (delaySyncDivisors[static_cast<std::size_t> (sync)]));
    // With a divisor of 4, denominator 4 at 120 bpm gives 4 × 60 / 120 / 4 = 0.5 seconds. The
    // result is not bounded here; update compares it with the delay's maximum.
    return static_cast<float> (denominator * 60.0 / static_cast<double> (bpm) / divisor);
}

void ZEffectsRack::update (ZInstrumentSettings& settings)
{
    bool reverbIsOn = settings.reverbEnabled != 0;
    const float send = settings.reverbSend;

    // A NaN send is not above 0, so it never switches the reverb on. The caller's settings are
    // changed in place, and the values written here go through the clamping further down like any
    // others.
    if (! reverbIsOn && send > 0.0f)
    {
        reverbIsOn = true;
        settings.reverbMix = send;
        settings.reverbDamping = 1.0f;
        settings.reverbSize = 0.6f;
        settings.reverbWidth = 0.7f;
    }

    const bool distortionIsOn = settings.distortionEnabled != 0;
    const bool delayIsOn = settings.delayEnabled != 0;
    const bool chorusIsOn = settings.chorusEnabled != 0;

    // Derived fields of a stage that is off keep their last values until it is switched back on.
    if (distortionIsOn)
    {
        derived.drive = amount (settings.distortionDrive, 1.0f);
        derived.distortionGain = finiteOr (settings.distortionGain, 0.7f);
        derived.distortionMix = amount (settings.distortionMix, 0.5f);
    }

    if (delayIsOn)
    {
        const float bpm = tempo;
        const std::int32_t denominator = timeSigDenominator;
        const float freeTime = settings.delayTime;
        const float left = delayLineTime (settings.delaySyncLeft, freeTime, bpm, denominator);
        const float right = delayLineTime (settings.delaySyncRight, freeTime, bpm, denominator);

        // A time above eight seconds, or a NaN one, leaves the previous time in place. For
        // example, a divisor of 1 at 20 bpm with denominator 4 gives 12 seconds and is skipped.
        if (left <= ZStereoDelay::maximumTime)
            derived.timeLeft = left;

        if (right <= ZStereoDelay::maximumTime)
            derived.timeRight = right;

        // A NaN feedback becomes 0. The clamp keeps the recirculating signal decaying and allows
        // negative feedback down to -0.99.
        derived.feedback = std::clamp (finiteOr (settings.delayFeedback, 0.0f), -maximumFeedback, maximumFeedback);
        derived.delayMix = amount (settings.delayMix, 0.5f);
    }

    if (chorusIsOn)
    {
        const float rate = finiteOr (settings.chorusFrequency, 0.5f);
        derived.chorusRateLeft = rate;
        // The right side runs 20% faster, so 0.5 Hz gives 0.6 Hz.
        derived.chorusRateRight = rate * 1.2f;
        derived.chorusDepth = finiteOr (settings.chorusMod, 0.5f);
        derived.chorusMix = amount (settings.chorusMix, 0.5f);
    }

    if (reverbIsOn)
    {
        const float mix = amount (settings.reverbMix, 0.5f);
        derived.roomSize = amount (settings.reverbSize, 0.6f);
        derived.damping = amount (settings.reverbDamping, 1.0f);
        derived.wetLevel = mix;
        // Wet and dry add up to 1: a mix of 0.3 gives 0.3 wet and 0.7 dry before the reverb's own
        // scaling.
        derived.dryLevel = 1.0f - mix;
        derived.width = amount (settings.reverbWidth, 0.7f);
    }

    derived.distortionOn = distortionIsOn ? 1 : 0;
    derived.delayOn = delayIsOn ? 1 : 0;
    derived.chorusOn = chorusIsOn ? 1 : 0;
    derived.reverbOn = reverbIsOn ? 1 : 0;
    derived.convolutionOn = settings.convolutionEnabled != 0 ? 1 : 0;
    // The counter is incremented after every field is written, with release order, so an audio
    // thread that acquires the new count also sees those writes. It rises on each call, even when
    // nothing changed.
    derivedVersion.fetch_add (1, std::memory_order_release);
}

void ZEffectsRack::applyParameters() noexcept
{
    // The version is read before the fields. An update that lands while they are being read raises
    // the counter again, and the next run applies once more.
    appliedVersion = derivedVersion.load (std::memory_order_acquire);

    distortionOn = derived.distortionOn != 0;
    delayOn = derived.delayOn != 0;
    chorusOn = derived.chorusOn != 0;
    reverbOn = derived.reverbOn != 0;
    convolutionOn = derived.convolutionOn != 0;

    const double unitRate = sampleRate;
    const auto rate = static_cast<float> (unitRate);

    if (distortionOn)
    {
        for (auto& unit : overdrive)
        {
            unit.setDrive (derived.drive, unitRate);
            unit.setGain (derived.distortionGain);
            unit.setMix (derived.distortionMix);
        }
    }

    if (delayOn)
    {
        delay.setDelayTimeLeft (derived.timeLeft, rate);
        delay.setDelayTimeRight (derived.timeRight, rate);
        delay.setFeedback (derived.feedback);
        delay.setMix (derived.delayMix);
    }

    if (chorusOn)
    {
        chorus.setRates (derived.chorusRateLeft, derived.chorusRateRight);
        chorus.setDepth (derived.chorusDepth);
        chorus.setMix (derived.chorusMix);
    }

    if (reverbOn)
    {
        ZReverb::Parameters parameters;
        parameters.roomSize = derived.roomSize;
        parameters.damping = derived.damping;
        parameters.wetLevel = derived.wetLevel;
        parameters.dryLevel = derived.dryLevel;
        parameters.width = derived.width;
        parameters.freezeMode = 0.0f;
        reverb.setParameters (parameters);
    }
}

void ZEffectsRack::prepare (double newSampleRate)
{
    // NaN, infinity, zero and negative rates keep the previous rate; 2,000,000 becomes 768,000 and
    // 500 becomes 1,000.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = std::clamp (newSampleRate, minimumSampleRate, maximumSampleRate);

    const double rate = sampleRate;
    reverb.setSampleRate (rate);
    chorus.prepare (static_cast<float> (rate));

    for (auto* units : { overdrive, impulseStage })
        for (int channel = 0; channel < 2; ++channel)
            units[channel].prepareOutputFilter();

    delay.prepare (rate);
    reverb.reset();

    // Delay lengths and chorus rates follow the new rate at once rather than waiting for the next update.
    applyParameters();
}

void ZEffectsRack::setTempo (float bpm, std::int32_t denominator) noexcept
{
    tempo = bpm;
    timeSigDenominator = denominator;
}

void ZEffectsRack::processSample (float& left, float& right) noexcept
{
    processRun (&left, &right, 1);
}

void ZEffectsRack::processRun (float* left, float* right, int n) noexcept
{
    // The check runs once per call, before the first frame, so a long run uses one parameter set
    // throughout; processSample checks every frame.
    if (derivedVersion.load (std::memory_order_acquire) != appliedVersion)
        applyParameters();

    // With every stage off, the buffers pass through untouched and are not even clamped.
    if (! (distortionOn || convolutionOn || delayOn || chorusOn || reverbOn))
        return;

    // The stages keep what they are given in lines and filters: a sample that is not finite, or so large that the
    // reverb's sums could overflow, would stay there for good.
    for (int k = 0; k < n; ++k)
    {
        // NaN becomes 0, and 2e6 becomes 1e6.
        left[k] = std::isfinite (left[k]) ? std::clamp (left[k], -maximumInput, maximumInput) : 0.0f;
        right[k] = std::isfinite (right[k]) ? std::clamp (right[k], -maximumInput, maximumInput) : 0.0f;
    }

    if (distortionOn)
        ZDistortion::processOverdrivePairRun (overdrive[0], overdrive[1], left, right, n);

    if (convolutionOn)
    {
        impulseStage[0].processConvolutionRun (left, n);
        impulseStage[1].processConvolutionRun (right, n);
    }

    if (delayOn)
    {
        for (int k = 0; k < n; ++k)
        {
            delay.process (left[k], right[k]);
            left[k] = delay.getOutLeft();
            right[k] = delay.getOutRight();
        }
    }

    if (chorusOn)
        for (int k = 0; k < n; ++k)
            chorus.process (left[k], right[k]);

    if (reverbOn)
        reverb.processStereo (left, right, n);
}
