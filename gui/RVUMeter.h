#pragma once

#include "gui/RLevelMeter.h"

// A meter that shows one frame of a filmstrip whose equal frames are stacked from top to bottom: frame 0 at and
// below the floor, the last frame at the top of the range. Its floor is -20 dB.
class RVUMeter : public RLevelMeter
{
public:
    explicit RVUMeter (juce::Image image);

    // Sets the frame count when n is at least 2 and sizes the meter to one frame, keeping its position.
    void setNumFrames (int n);
    int getNumFrames() const noexcept { return numFrames; }

    // The frame shown for the present level.
    int getFrameIndex() const;

    void paint (juce::Graphics& g) override;

private:
    int numFrames = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RVUMeter)
};
