#include "engine/dsp/ZChorus.h"

ZChorus::ZChorus()
{
    depth.reset (rampSteps);
    mix.reset (rampSteps);
    prepare (44100.0f);
    delayLeft = delayRight = 0.0f;
}

void ZChorus::prepare (float sampleRate)
{
    // At least one sample, and no more than 100 ms at 100 MHz, whatever rate arrives.
    const double samples = static_cast<double> (sampleRate) * 0.1;
    const auto size = samples >= 1.0 ? static_cast<std::int32_t> (samples < 1.0e7 ? samples : 1.0e7) : 1;
    lineLeft.resize (size);
    lineRight.resize (size);
    delayLeft = delayRight = 0.0f;

    lfoLeft.setSampleRate (sampleRate);
    lfoLeft.setFrequency (0.7f);
    lfoRight.setSampleRate (sampleRate);
    lfoRight.setFrequency (0.9f);
}
