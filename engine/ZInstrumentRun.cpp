/*
 * Splits a block into runs and renders each run. A run first dispatches the events due at its
 * start, then ends at the next queued event, the block end or VoiceRun::maxFrames. It precomputes
 * per-frame pitch, gain, LFO and pan values into run, renders the voices from them, and then
 * filters and optionally clips its frames.
 */
#include <algorithm>
#include <cstdint>

#include "engine/RenderMix.h"
#include "engine/ZInstrument.h"

int ZInstrument::runEndAfter (int start, int numSamples) const noexcept
{
    int end = std::min (numSamples, start + VoiceRun::maxFrames);

    // Events still queued are due at their offset, or at the block's last frame when that comes first.
    if (nextEventIndex < pendingEvents.size())
    {
        // Example: with 512 samples, start 0 and the next event at 100, the run ends at 100; an
        // offset of 900 is clamped to 511.
        const auto due = std::min (static_cast<std::uint32_t> (pendingEvents[nextEventIndex].sampleOffset),
                                   static_cast<std::uint32_t> (numSamples - 1));
        end = std::min (end, static_cast<int> (due));
    }

    // Each run covers at least one frame, so the block loop always advances.
    return std::max (end, start + 1);
}

int ZInstrument::renderRun (float* const* channels, int numChannels, int start, int numSamples)
{
    // On the last frame every remaining event is flushed.
    dispatchEvents (start, start == numSamples - 1);
    const int end = runEndAfter (start, numSamples);
    run.frames = end - start;
    run.anyPitchGliding = false;

    for (int k = 0; k < run.frames; ++k)
    {
        stepPitchRamp();
        stepOutputGainRamp();
        lfoValue = lfo.tick();
        applyLfoTarget();

        run.pitchRatio[k] = pitchRatio;
        run.pitchGliding[k] = pitchGliding.load (std::memory_order_relaxed);
        run.anyPitchGliding = run.anyPitchGliding || run.pitchGliding[k];
        run.lfoValue[k] = lfoValue;
        run.outputGain[k] = outputGain;
        run.panLeft[k] = panLeftGain;
        run.panRight[k] = panRightGain;
    }

    // A one-frame run counts as steady.
    run.steadyOutputGains = true;
    for (int k = 1; k < run.frames; ++k)
        run.steadyOutputGains = run.steadyOutputGains && run.outputGain[k] == run.outputGain[0]
                                && run.panLeft[k] == run.panLeft[0] && run.panRight[k] == run.panRight[0];

    renderVoices (channels, numChannels, start);
    // This sets the shared per-frame fields to the run's last frame before the filter stage.
    enterRunFrame (run.frames - 1);

    filterAndProcessMainRun (channels, start, end);

    if (settings.clipOutput != 0)
        for (int index = start; index < end; ++index)
            clipOutputFrame (channels, numChannels, index);

    return end;
}

void ZInstrument::enterRunFrame (int k) noexcept
{
    pitchRatio = run.pitchRatio[k];
    pitchGliding.store (run.pitchGliding[k], std::memory_order_relaxed);
    lfoValue = run.lfoValue[k];
}
