#include "gui/RVUMeter.h"

#include <cmath>

RVUMeter::RVUMeter (juce::Image img)
    : RLevelMeter (std::move (img))
{
    minDb = -20.0f;

    // Square frames need no count. An image wider than tall (or none) is one frame.
    const auto w = image.isValid() ? image.getWidth() : 0;
    const auto h = image.isValid() ? image.getHeight() : 0;
    numFrames = w > 0 ? juce::jmax (1, h / w) : 1;
}

void RVUMeter::setNumFrames (int n)
{
    if (n < 2)
        return;

    numFrames = n;

    const auto s = getDensity();
    const auto w = image.isValid() ? image.getWidth() : 0;
    const auto h = image.isValid() ? image.getHeight() : 0;

    setSize (w / s, h / n / s);
    repaint();
}

int RVUMeter::getFrameIndex() const
{
    const auto H = image.isValid() ? image.getHeight() : 0;
    const auto F = H / numFrames;

    if (F < 1)
        return 0;

    // A range of zero width shows the first frame.
    const auto range = minDb - maxDb;
    const auto t = range == 0.0f ? 0.0f : 1.0f - juce::jmin (1.0f, std::abs (level / range));

    return juce::jlimit (0, numFrames - 1, (int) ((float) (H - F) * t / (float) F));
}

void RVUMeter::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);

    if (! image.isValid())
        return;

    const auto s = getDensity();
    const auto W = image.getWidth();
    const auto F = image.getHeight() / numFrames;

    // More frames than pixel rows leave no frame to show.
    if (F < 1)
        return;

    g.drawImage (image, 0, 0, W / s, F / s, 0, getFrameIndex() * F, W, F);
}
