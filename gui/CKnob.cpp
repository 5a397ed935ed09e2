/*
 * Draws a rotary slider as one frame of a filmstrip image chosen from the slider's position.
 * setImage and setNumFrames work out the frame size and orientation and hand them to
 * setFrameSizes. That method halves the drawn size for "2x" images and resizes the knob, and paint
 * cuts the frame out at its size in the image.
 */
#include "gui/CKnob.h"

#include <cmath>

CKnob::CKnob()
    : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    // The range is 0 to 1 with no step interval.
    setRange (0.0, 1.0, 0.0);
}

CKnob::~CKnob() = default;

void CKnob::setImage (const juce::Image& newImage)
{
    image = newImage;
    is2x = false;

    if (! image.isValid())
        return;

    is2x = (bool) image.getProperties()->getWithDefault ("2x", false);

    const auto w = image.getWidth();
    const auto h = image.getHeight();
    const auto frameSize = juce::jmin (w, h);

    // An image at least as tall as it is wide is a vertical strip of square frames: 64x640 gives
    // 10 frames of 64x64, and a square image gives one frame.
    vertical = w <= h;
    numFrames = vertical ? h / w : w / h;
    setFrameSizes (frameSize, frameSize);
}

void CKnob::setNumFrames (int n)
{
    if (n < 1)
        return;

    numFrames = n;

    // Without an image the knob keeps the bounds the layout gave it.
    if (! image.isValid())
        return;

    // The long side is split into n frames: a vertical 100x600 image with n = 4 gives frames of
    // 100x150.
    if (vertical)
        setFrameSizes (image.getWidth(), image.getHeight() / n);
    else
        setFrameSizes (image.getWidth() / n, image.getHeight());
}

void CKnob::setFrameSizes (int imageFrameWidth, int imageFrameHeight)
{
    const auto s = is2x ? 2 : 1;

    sourceFrameWidth = imageFrameWidth;
    sourceFrameHeight = imageFrameHeight;
    // A "2x" frame 128 pixels wide is drawn 64 pixels wide.
    frameWidth = imageFrameWidth / s;
    frameHeight = imageFrameHeight / s;

    setBounds (getX(), getY(), frameWidth, frameHeight);
    repaint();
}

int CKnob::getFrameIndex()
{
    // Range 0 to 1 with 10 frames: the step is 0.1, so value 0.5 rounds to 5 and shows frame 4,
    // value 1 shows frame 9, and values below 0.05 show frame 0.
    const auto p = valueToProportionOfLength (getValue());
    const auto step = getMaximum() / (double) numFrames;

    if (! (step > 0.0))
        return 0;

    auto frame = (int) std::round (p / step);

    if (frame > 0)
        --frame;

    return juce::jlimit (0, numFrames - 1, frame);
}

void CKnob::paint (juce::Graphics& g)
{
    if (! image.isValid())
    {
        g.fillAll (juce::Colour (0xFFD3D3D3));
        return;
    }

    if (frameWidth < 1 || frameHeight < 1)
        return;

    // Frames are stepped through at their size in the image, so a "2x" strip with odd-sized frames does not drift.
    const auto frame = getFrameIndex();
    const auto sourceX = vertical ? 0 : sourceFrameWidth * frame;
    const auto sourceY = vertical ? sourceFrameHeight * frame : 0;

    g.drawImage (image, 0, 0, frameWidth, frameHeight, sourceX, sourceY, sourceFrameWidth, sourceFrameHeight);
}
