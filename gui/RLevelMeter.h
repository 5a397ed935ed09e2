#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A level meter drawn from an image: a bar cut from the image that grows with the level (from the bottom, or from
// the left when the image is wider than tall), or, in opacity mode, the whole image faded in and out. The level is
// kept in dB; the editor raises it and the process-wide RLevelMeterDriver lowers it by 1 dB per tick. An image whose
// property "2x" is set holds pixels of double density and is drawn at half its pixel size.
class RLevelMeter : public juce::Component
{
public:
    explicit RLevelMeter (juce::Image image);
    ~RLevelMeter() override;

    // Takes the image and sizes the meter to it, keeping its position.
    void setImage (juce::Image img);
    const juce::Image& getImage() const noexcept { return image; }

    // Raises the level to dB when dB is above it; a level that is not finite is ignored.
    void setLevel (float dB);
    // Raises the level to a linear peak in dB (-100 for a peak of 0 or less, and as the floor).
    void setPeak (float peak);
    float getLevel() const noexcept { return level; }

    void setOpacityMode (bool on);
    bool isOpacityMode() const noexcept { return opacityMode; }

    void setMinDb (float dB);
    // Takes dB only while the present maximum lies above the present minimum.
    void setMaxDb (float dB);
    float getMinDb() const noexcept { return minDb; }
    float getMaxDb() const noexcept { return maxDb; }

    bool isHorizontal() const noexcept { return horizontal; }
    bool isDoubleDensity() const noexcept { return is2x; }

    // One tick of the fall: a level not below the floor drops by 1 dB. Returns whether it dropped.
    bool fallOneStep();

    void paint (juce::Graphics& g) override;

protected:
    // The image's pixels per drawn pixel: 2 for a "2x" image, else 1.
    int getDensity() const noexcept { return is2x ? 2 : 1; }

    juce::Image image;
    bool opacityMode = false;
    float minDb = -30.0f;
    float maxDb = 0.0f;
    float level = -30.0f;
    bool horizontal = false;
    bool is2x = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLevelMeter)
};
