/*
 * Draws a fader's thumb image at a position derived from a 0..1 value, and turns mouse input into
 * new values. The geometry builds up in steps: the thumb's drawn size (halved for a "2x" image)
 * gives its length, the fader's length less that gives the travel, and travel times the value
 * gives the position that paint and the mouse handlers share. Every change clamps the value and
 * repaints. setValue tells the delegate only when asked to; changes from the mouse always tell it.
 * A drag starts only when a press lands on the thumb and ends in mouseUp, which otherwise treats
 * the press and release as a click that jumps the value.
 */
#include "gui/RFader.h"

#include <cmath>

namespace
{
    bool isDoubleDensity (const juce::Image& image)
    {
        // The validity test comes first, so an invalid image's properties are never read. A
        // missing "2x" property counts as false.
        return image.isValid() && (bool) image.getProperties()->getWithDefault ("2x", false);
    }
}

RFader::RFader() = default;

RFader::~RFader() = default;

void RFader::setValue (float newValue, bool notDragging, bool notify)
{
    if (! std::isfinite (newValue) || newValue == value)
        return;

    value = juce::jlimit (0.0f, 1.0f, newValue);
    repaint();

    if (notify && delegate != nullptr)
        delegate->faderValueChanged (this, notDragging);
}

void RFader::setImage (const juce::Image& newImage)
{
    is2x = isDoubleDensity (newImage);
    image = newImage;
    repaint();
}

void RFader::setVertical (bool shouldBeVertical)
{
    vertical = shouldBeVertical;
    repaint();
}

int RFader::getThumbWidth() const noexcept
{
    // Example: a "2x" thumb of 62 x 68 pixels is drawn at 31 x 34.
    return image.isValid() ? image.getWidth() / (is2x ? 2 : 1) : 0;
}

int RFader::getThumbHeight() const noexcept
{
    return image.isValid() ? image.getHeight() / (is2x ? 2 : 1) : 0;
}

int RFader::getThumbLength() const noexcept
{
    return vertical ? getThumbHeight() : getThumbWidth();
}

int RFader::getTravel() const noexcept
{
    return (vertical ? getHeight() : getWidth()) - getThumbLength();
}

int RFader::getThumbPosition() const noexcept
{
    const auto travel = getTravel();

    // A thumb as long as the fader, or longer, stays at the start.
    if (travel <= 0)
        return 0;

    // A vertical fader counts from the top, so the value is inverted. A fader 200 pixels high with
    // a 34-pixel thumb has 166 of travel, and a value of 0.25 puts the thumb's top edge at (int)
    // (166 * 0.75) = 124.
    return vertical ? (int) ((float) travel * (1.0f - value))
                    : (int) ((float) travel * value);
}

void RFader::paint (juce::Graphics& g)
{
    // A disabled fader draws no thumb at all.
    if (! image.isValid() || ! isEnabled())
        return;

    const auto position = getThumbPosition();
    const auto area = vertical ? juce::Rectangle<int> (0, position, getThumbWidth(), getThumbHeight())
                               : juce::Rectangle<int> (position, 0, getThumbWidth(), getThumbHeight());

    // stretchToFit squeezes the whole image, all its pixels, into the halved area.
    g.drawImage (image, area.toFloat(), juce::RectanglePlacement::stretchToFit);
}

void RFader::changeValueByUser (float newValue)
{
    if (! std::isfinite (newValue) || newValue == value)
        return;

    value = juce::jlimit (0.0f, 1.0f, newValue);
    repaint();

    if (delegate != nullptr)
        delegate->faderValueChanged (this, true);
}

// Without travel the position formulas would divide by zero or run backwards, so the pointer moves nothing then;
// the double-click and the wheel still work.
void RFader::mouseDown (const juce::MouseEvent& e)
{
    if (getTravel() <= 0)
        return;

    const auto p = juce::roundToInt (vertical ? e.mouseDownPosition.y : e.mouseDownPosition.x);
    const auto t = getThumbPosition();

    // Only a press on the thumb, edges included, starts a drag. A press beside it is handled as a
    // click in mouseUp.
    if (t <= p && p <= t + getThumbLength())
    {
        // The drag is measured from the thumb's position at the press, not from the pointer, so
        // the thumb keeps its offset under the pointer.
        dragStart = t;
        dragging = true;
    }
}

void RFader::mouseDrag (const juce::MouseEvent& e)
{
    const auto travel = getTravel();

    if (! dragging || travel <= 0)
        return;

    const auto moved = e.position - e.mouseDownPosition;
    const auto d = juce::roundToInt (vertical ? moved.y : moved.x);
    // Example: vertical, travel 166, dragStart 124, pointer moved 20 down: along = 144 / 166 ≈
    // 0.87, so the value becomes about 0.13.
    const auto along = (float) (d + dragStart) / (float) travel;

    setValue (vertical ? 1.0f - along : along, false, true);
}

void RFader::mouseUp (const juce::MouseEvent& e)
{
    const auto travel = getTravel();

    if (! dragging && travel > 0)
    {
        // A press and release that never started a drag set the value from the release point. On a
        // horizontal fader with 166 of travel, a release at x 83 gives 0.5.
        const auto along = (float) (vertical ? e.y : e.x) / (float) travel;
        changeValueByUser (vertical ? 1.0f - along : along);
    }

    dragging = false;
}

void RFader::mouseDoubleClick (const juce::MouseEvent&)
{
    changeValueByUser (defaultValue);
}

void RFader::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    auto delta = wheel.deltaY;

    // A horizontal fader prefers the sideways wheel whenever it moves. The raw delta is added to
    // the 0..1 value and then clamped.
    if (! vertical && std::abs (wheel.deltaX) > 0.001f)
        delta = wheel.deltaX;

    changeValueByUser (value + delta);
}
