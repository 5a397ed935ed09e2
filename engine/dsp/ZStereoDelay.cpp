/*
 * Sets up the delay's lines, filters and mix ramp. The constructor fills both lines with zeros and
 * starts the mix gliding from 0 to 1 over 441 frames, and prepare later replaces that ramp length.
 * setTime turns seconds into a line length.
 */
#include "engine/dsp/ZStereoDelay.h"

#include <algorithm>
#include <cmath>

ZStereoDelay::ZStereoDelay()
    : lineLeft (static_cast<std::size_t> (lineSize), 0.0f),
      lineRight (static_cast<std::size_t> (lineSize), 0.0f)
{
    mix.reset (441);
    mix.setCurrentAndTargetValue (0.0f);
    mix.setTargetValue (1.0f);
}

void ZStereoDelay::clear()
{
    std::fill (lineLeft.begin(), lineLeft.end(), 0.0f);
    std::fill (lineRight.begin(), lineRight.end(), 0.0f);
    writeIndexLeft = writeIndexRight = 0;
    outLeft = outRight = 0.0f;
}

void ZStereoDelay::prepare (double sampleRate)
{
    clear();
    mix.reset (static_cast<int> (std::floor (sampleRate * 0.01)));

    const double q = static_cast<double> (1.0f / std::sqrt (2.0f));

    for (int channel = 0; channel < 2; ++channel)
    {
        highPass[channel].design (1, 150.0, sampleRate, q, 0.0);
        lowPass[channel].design (0, 12000.0, sampleRate, q, 0.0);
        highPass[channel].clearHistory();
        lowPass[channel].clearHistory();
    }
}

void ZStereoDelay::setTime (float& time, std::int32_t& length, float seconds, float sampleRate) noexcept
{
    // NaN and times above eight seconds fail this test and change nothing.
    if (! (seconds <= maximumTime))
        return;

    // Bounded by the line at rates above 192 kHz; a negative product is kept small enough to convert.
    const float samples = std::max (seconds * sampleRate, -1.0f);
    time = seconds;
    // For example, 2 s at 48 kHz gives 96,000, 8 s at 384 kHz is limited to 1,536,000, and -0.5 s
    // gives -1.
    length = samples < static_cast<float> (lineSize) ? static_cast<std::int32_t> (samples) : lineSize;
}
