#pragma once

#include <cstdint>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/CSpinner.h"

// The cover shown over the editor while an instrument loads: a panel in the instrument's colour with a spinner,
// "Please wait..." and a bar of the load's progress.
class CLoadingComponent : public juce::Component
{
public:
    CLoadingComponent();
    ~CLoadingComponent() override;

    using juce::Component::setColour;
    // The panel's colour; the text and the bar contrast with it.
    void setColour (std::uint32_t argb);
    std::uint32_t getColour() const noexcept { return overlayColour; }

    // The part of the load done, 0 to 1 (any other value shows the bar's busy animation). Not a number changes
    // nothing.
    void setProgress (double newProgress);
    double getProgress() const noexcept { return progress; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ProgressBar& getProgressBar() noexcept { return *progressBar; }
    juce::Label& getMessageLabel() noexcept { return *messageLabel; }
    CSpinner& getSpinner() noexcept { return *spinner; }

private:
    double progress = -1.0;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<juce::Label> messageLabel;
    std::unique_ptr<CSpinner> spinner;
    std::uint32_t overlayColour = 0;

    JUCE_DECLARE_NON_COPYABLE (CLoadingComponent)
};
