#include "gui/CLoadingComponent.h"

#include <cmath>

CLoadingComponent::CLoadingComponent()
{
    setInterceptsMouseClicks (true, false);
}

void CLoadingComponent::setColour (std::uint32_t argb)
{
    // An instrument without a colour (0) keeps the default.
    if (argb == 0 || argb == colour)
        return;
    colour = argb;
    repaint();
}

void CLoadingComponent::setProgress (double newProgress)
{
    const double p = std::isfinite (newProgress) ? juce::jlimit (0.0, 1.0, newProgress) : 0.0;
    if (p == progress)
        return;
    progress = p;
    repaint();
}

void CLoadingComponent::paint (juce::Graphics& g)
{
    const auto base = juce::Colour (colour).withAlpha (1.0f);
    g.fillAll (base.withAlpha (0.85f));

    const auto bar = getLocalBounds().withSizeKeepingCentre (juce::jmin (300, getWidth() - 40), 8).toFloat();
    g.setColour (base.contrasting (0.6f).withAlpha (0.4f));
    g.fillRect (bar);
    g.setColour (base.contrasting (0.9f));
    g.fillRect (bar.withWidth (bar.getWidth() * static_cast<float> (progress)));
}
