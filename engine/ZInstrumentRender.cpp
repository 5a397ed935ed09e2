/*
 * renderBlock zeroes the output, applies voice release requests made by other threads, and covers
 * the block with runs from renderRun. updateParameters recomputes the output gain target and the
 * pan gains, refreshes the signal units and tells the delegate. The per-frame helpers step the
 * pitch and output gain ramps toward their targets, and the LFO may then override the gain or the
 * pan.
 */
#include <algorithm>
#include <cmath>

#include "engine/PanLaw.h"
#include "engine/RenderMix.h"
#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"

void ZInstrument::updateParameters()
{
    // Only the target is set here; stepOutputGainRamp moves toward it frame by frame.
    outputGainTarget = outputGainTargetFor (settings.gainDb, outputGainTarget);

    float left = panLeftGain, right = panRightGain;
    applyPanLaw (settings.pan, left, right);
    panLeftGain = left;
    panRightGain = right;

    updateSignalUnits();

    if (auto* host = delegate.load())
        host->parametersChanged();
}

void ZInstrument::setTempo (float bpm, std::int32_t denominator)
{
    // A tempo change within 0.1 BPM is ignored when the denominator stays the same.
    if (std::fabs (tempo - bpm) > 0.1f || denominator != timeSigDenominator)
    {
        tempo = bpm;
        timeSigDenominator = denominator;
        effects.setTempo (bpm, denominator);
        if (settings.delayEnabled != 0)
            effects.update (settings);
    }
}

void ZInstrument::setSampleRate (float rate)
{
    sampleRate = rate;
    prepareSignalUnits (rate);
    // Signal units are prepared even while destroying, but zones are not updated then.
    if (destroying)
        return;

    const std::lock_guard<std::recursive_mutex> model (modelLock);
    for (auto& group : groups)
        group->updateZones();
}

void ZInstrument::setPitchBend (float bend)
{
    pitchBend = bend;
    // Example: range 2 and bend 0.5 give 1 semitone, a ratio of about 1.0595.
    pitchRatioTarget = semitonesToRatio (static_cast<float> (pitchBendRange) * bend);
}

void ZInstrument::renderBlock (float* const* channels, int numChannels, int numSamples)
{
    if (numSamples < 1)
        return;

    // Cleared before the early returns, so a skipped block outputs silence.
    for (int c = 0; c < numChannels; ++c)
        std::fill (channels[c], channels[c] + numSamples, 0.0f);

    if (destroying || numChannels < 2)
        return;

    // exchange reads and clears the request in one step, so each request is applied once.
    if (const int request = voiceReleaseRequested.exchange (0); request != 0)
        releaseVoicesLocked (false, (request & fastRelease) != 0);

    // Each run returns its end, which is always past i.
    for (int i = 0; i < numSamples;)
        i = renderRun (channels, numChannels, i, numSamples);
}

void ZInstrument::stepPitchRamp()
{
    pitchGliding.store (pitchRamp.step (pitchRatioTarget), std::memory_order_relaxed);
    pitchRatio = pitchRamp.getValue();
}

void ZInstrument::stepOutputGainRamp()
{
    outputGainRamp.step (outputGainTarget);
    outputGain = outputGainRamp.getValue();
}

void ZInstrument::applyLfoTarget()
{
    const auto target = settings.lfoTarget.load();
    if (target == LfoTarget::expression)
    {
        outputGain = expressionGain (lfoValue, ZLFO::usableDepth (settings.lfoDepth));
        // The ramp is snapped to the LFO value so the next step starts from it.
        outputGainRamp.setValue (outputGain);
    }
    else if (target == LfoTarget::pan)
    {
        const float pan = lfoValue * ZLFO::usablePanDepth (settings.lfoDepth);
        // This overwrites the stored pan setting itself.
        settings.pan = pan;
        float left = panLeftGain, right = panRightGain;
        applyPanLaw (pan, left, right);
        panLeftGain = left;
        panRightGain = right;
    }
}
