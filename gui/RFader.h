#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/RFaderDelegate.h"

// A fader of which only the thumb is drawn: an image that moves along the fader's bounds. The value runs from 0 to 1;
// 1 is the top end of a vertical fader and the right end of a horizontal one. A thumb image whose property "2x" is
// set holds pixels of double density and is drawn at half its pixel size.
class RFader : public juce::Component,
               public juce::SettableTooltipClient
{
public:
    RFader();
    ~RFader() override;

    // Stores newValue clamped to 0..1 unless it equals the present value (compared before clamping); tells the
    // delegate when notify is set. Values that are not finite are ignored.
    void setValue (float newValue, bool notDragging, bool notify);
    float getValue() const noexcept { return value; }

    // Takes the thumb image and its "2x" property; the fader's bounds stay as they are.
    void setImage (const juce::Image& newImage);
    const juce::Image& getImage() const noexcept { return image; }

    void setVertical (bool shouldBeVertical);
    bool isVertical() const noexcept { return vertical; }

    float getDefaultValue() const noexcept { return defaultValue; }

    // Not owned; may be null.
    void setDelegate (RFaderDelegate* newDelegate) noexcept { delegate = newDelegate; }
    RFaderDelegate* getDelegate() const noexcept { return delegate; }

    // Sizes in whole pixels as drawn: 0 without an image.
    int getThumbWidth() const noexcept;
    int getThumbHeight() const noexcept;
    // The length along which the thumb moves: the fader's length less the thumb's.
    int getTravel() const noexcept;
    // The thumb's top edge (vertical) or left edge (horizontal); 0 when there is no travel.
    int getThumbPosition() const noexcept;

    //==================================================================================================================
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    int getThumbLength() const noexcept;
    // Stores a value from the mouse unless it equals the present one, and tells the delegate with true.
    void changeValueByUser (float newValue);

    bool is2x = false;
    juce::Image image;
    float value = 1.0f;
    int dragStart = 0;
    bool dragging = false;
    bool vertical = true;
    float defaultValue = 1.0f;
    RFaderDelegate* delegate = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RFader)
};
