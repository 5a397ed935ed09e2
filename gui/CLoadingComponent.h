#pragma once

#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

// The cover shown over the editor while an instrument loads: the instrument's colour and a bar of the load's
// progress.
class CLoadingComponent : public juce::Component
{
public:
    CLoadingComponent();

    void setColour (std::uint32_t argb);
    std::uint32_t getColour() const noexcept { return colour; }

    // The part of the load done, 0 to 1; the bar repaints when it changes.
    void setProgress (double newProgress);
    double getProgress() const noexcept { return progress; }

    void paint (juce::Graphics& g) override;

private:
    std::uint32_t colour = 0xFF404040;
    double progress = 0.0;

    JUCE_DECLARE_NON_COPYABLE (CLoadingComponent)
};
