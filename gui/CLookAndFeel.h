#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's look and feel, the desktop's default while a processor lives: light buttons and scroll thumbs, a
// cyan and sky-blue progress bar, a smaller popup-menu font, a flat grey menu bar, no toolbar background, and
// combo boxes that outline focus in their own outline colour and leave out a fully transparent button.
class CLookAndFeel : public juce::LookAndFeel_V3
{
public:
    CLookAndFeel();

    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground (juce::Graphics& g, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent& menuBar) override;
    void paintToolbarBackground (juce::Graphics& g, int width, int height, juce::Toolbar& toolbar) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;

    // What a combo box's drawing depends on, taken from the box.
    struct ComboBoxLook
    {
        juce::Colour background, outline, button, arrow;
        bool enabled = true;
        bool focused = false;          // the box itself has the keyboard focus
        bool focusedOrChild = false;   // the box or one of its children has it
    };

    static void drawComboBoxLook (juce::Graphics& g, int width, int height, bool isButtonDown,
                                  juce::Rectangle<int> buttonArea, const ComboBoxLook& look);

    // The button's colour: saturation raised with focus, contrasted while down, half alpha when disabled.
    static juce::Colour comboButtonColour (const ComboBoxLook& look, bool isButtonDown);
};
