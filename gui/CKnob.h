#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary slider drawn as one frame of a filmstrip image: equal frames stacked from top to bottom or side by side
// from left to right. An image whose property "2x" is set holds pixels of double density and is drawn at half its
// pixel size. Without an image the knob is a plain light grey rectangle.
class CKnob : public juce::Slider
{
public:
    CKnob();
    ~CKnob() override;

    // Takes the image and sizes the knob to one square frame (a strip of square frames needs no frame count). A null
    // image leaves the knob without image and with its bounds.
    void setImage (const juce::Image& newImage);
    const juce::Image& getImage() const noexcept { return image; }

    // Sets the number of frames when n is at least 1; frames then need not be square, and the knob becomes one frame
    // in size. Without an image only the count is kept.
    void setNumFrames (int n);

    int getNumFrames() const noexcept { return numFrames; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }
    bool isVerticalStrip() const noexcept { return vertical; }

    // The frame shown for the present value: 0 at the range's start, the last frame at its end.
    int getFrameIndex();

    void paint (juce::Graphics& g) override;

private:
    // The size of one frame as drawn and as stored in the image.
    void setFrameSizes (int imageFrameWidth, int imageFrameHeight);

    juce::Image image;
    int numFrames = 1;
    int frameWidth = 0, frameHeight = 0;
    bool vertical = true;
    bool is2x = false;
    int sourceFrameWidth = 0, sourceFrameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CKnob)
};
