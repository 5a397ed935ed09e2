#include <cmath>

#include "engine/ZInstrument.h"

void ZInstrument::updateSignalUnits()
{
    lfo.setRate (settings.lfoRate);
    lfo.setWaveform (settings.lfoWaveform);
    designToneFilter();
    effects.update (settings);
}

void ZInstrument::prepareSignalUnits (float rate)
{
    effects.prepare (rate);
    effects.setTempo (tempo, timeSigDenominator);
    lfo.setSampleRate (rate);

    // The LFO speed and the tone filter follow the new rate at once, as the effects do.
    lfo.setRate (settings.lfoRate);
    designToneFilter();

    // A prepare starts from silence: nothing rings on from before it.
    filterLeft.clearHistory();
    filterRight.clearHistory();
}

void ZInstrument::designToneFilter()
{
    // With no filter the coefficients stay as they are. A type above the known responses designs a pass-through,
    // and the design keeps the frequency below half the sample rate.
    const std::int32_t type = settings.filterType;
    if (type <= 0)
        return;

    const double frequency = std::trunc (static_cast<double> (settings.filterCutoff * 19980.0f + 20.0f));
    designBiquad (filterLeft, type - 1, frequency, sampleRate, 1.0, 0.0);
    designBiquad (filterRight, type - 1, frequency, sampleRate, 1.0, 0.0);
}

void ZInstrument::filterAndProcessMainRun (float* const* channels, int start, int end) noexcept
{
    float* left = channels[0];
    float* right = channels[1];

    if (settings.filterType > 0)
    {
        for (int index = start; index < end; ++index)
        {
            left[index] = filterLeft.processFinite (left[index]);
            right[index] = filterRight.processFinite (right[index]);
        }
    }

    effects.processRun (left + start, right + start, end - start);
}
