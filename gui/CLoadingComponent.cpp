/*
 * Builds the loading cover from a progress bar, a label and a spinner stacked in the middle. The
 * panel is filled with one colour set by setColour, which the text and bar contrast with.
 */
#include "gui/CLoadingComponent.h"

#include <cmath>

CLoadingComponent::CLoadingComponent()
{
    setOpaque (false);

    // The bar keeps a reference to progress, so a later setProgress changes what it shows with no
    // further call.
    progressBar = std::make_unique<juce::ProgressBar> (progress);
    addAndMakeVisible (*progressBar);

    messageLabel = std::make_unique<juce::Label> ("Hint", "Please wait...");
    messageLabel->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*messageLabel);

    spinner = std::make_unique<CSpinner>();
    addAndMakeVisible (*spinner);

    overlayColour = 0xFFD3D3D3;
}

CLoadingComponent::~CLoadingComponent()
{
    spinner.reset();
    messageLabel.reset();
    progressBar.reset();
}

void CLoadingComponent::setColour (std::uint32_t argb)
{
    overlayColour = argb;
    const juce::Colour colour (argb);
    messageLabel->setColour (juce::Label::textColourId, colour.contrasting (0.7f));
    progressBar->setColour (juce::ProgressBar::foregroundColourId, colour.contrasting (0.5f));
    progressBar->setColour (juce::ProgressBar::backgroundColourId, colour);
    repaint();
}

void CLoadingComponent::setProgress (double newProgress)
{
    if (std::isfinite (newProgress))
        progress = newProgress;
}

void CLoadingComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (overlayColour));
}

void CLoadingComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // For a 400x300 cover the spinner sits at 175,87, the label spans y 147 to 197, and the bar
    // runs from x 50, 300 wide, at y 207.
    spinner->setBounds ((w - 50) / 2, (h - 125) / 2, 50, 50);
    messageLabel->setBounds (0, spinner->getBottom() + 10, w, 50);
    progressBar->setBounds (50, messageLabel->getBottom() + 10, w - 100, 25);
}
