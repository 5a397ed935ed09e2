/*
 * Sets the plug-in's default colours and draws menu bars, toolbars and combo boxes in its own way.
 * drawComboBox copies what the drawing needs from the box into a ComboBoxLook. It hands that to
 * the static drawComboBoxLook, which gets its button colour from comboButtonColour.
 */
#include "gui/CLookAndFeel.h"

namespace
{
    const juce::Colour lightGrey (0xFFD3D3D3);
}

CLookAndFeel::CLookAndFeel()
{
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xFFFFFAFA));
    setColour (juce::ScrollBar::thumbColourId, lightGrey);
    setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xFF00FFFF));
    setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xFF87CEEB));
}

juce::Font CLookAndFeel::getPopupMenuFont()
{
    return juce::Font (15.0f);
}

void CLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    g.setColour (lightGrey);
    g.fillRect (0, 0, width, height);
}

// Left empty so toolbars get no background of their own.
void CLookAndFeel::paintToolbarBackground (juce::Graphics&, int, int, juce::Toolbar&)
{
}

void CLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                 int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    // The drawing then depends only on these values, so drawComboBoxLook can be called without a
    // ComboBox.
    ComboBoxLook look;
    look.background = box.findColour (juce::ComboBox::backgroundColourId);
    look.outline = box.findColour (juce::ComboBox::outlineColourId);
    look.button = box.findColour (juce::ComboBox::buttonColourId);
    look.arrow = box.findColour (juce::ComboBox::arrowColourId);
    look.enabled = box.isEnabled();
    look.focused = box.hasKeyboardFocus (false);
    look.focusedOrChild = box.hasKeyboardFocus (true);
    drawComboBoxLook (g, width, height, isButtonDown, { buttonX, buttonY, buttonW, buttonH }, look);
}

juce::Colour CLookAndFeel::comboButtonColour (const ComboBoxLook& look, bool isButtonDown)
{
    // A button colour of saturation 0.5 becomes 0.65 when the box or a child has focus and 0.45
    // otherwise.
    auto colour = look.button.withMultipliedSaturation (look.focusedOrChild ? 1.3f : 0.9f);
    if (isButtonDown)
        colour = colour.contrasting (0.2f);
    return colour.withMultipliedAlpha (look.enabled ? 1.0f : 0.5f);
}

void CLookAndFeel::drawComboBoxLook (juce::Graphics& g, int width, int height, bool isButtonDown,
                                     juce::Rectangle<int> buttonArea, const ComboBoxLook& look)
{
    g.fillAll (look.background);

    g.setColour (look.outline);
    // The border is 2 px wide only when the box is enabled and focused, and 1 px otherwise.
    g.drawRect (0, 0, width, height, look.enabled && look.focused ? 2 : 1);

    // t insets the glass lozenge on each side and is its outline thickness: 1.2 while pressed, 0.5
    // when enabled and 0.3 when disabled.
    const float t = look.enabled ? (isButtonDown ? 1.2f : 0.5f) : 0.3f;
    const auto area = buttonArea.toFloat();

    if (look.button.getAlpha() != 0)
        drawGlassLozenge (g, area.getX() + t, area.getY() + t, area.getWidth() - t * 2.0f,
                          area.getHeight() - t * 2.0f, comboButtonColour (look, isButtonDown), t, -1.0f, true, true,
                          true, true);

    // A disabled box shows no arrows.
    if (! look.enabled)
        return;

    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Path arrows;
    // One triangle points up, from its base at 45% of the button's height to its tip at 25%. The
    // other points down, from 55% to 75%. Both span 40% of the width.
    arrows.addTriangle (x + w * 0.5f, y + h * (0.45f - 0.2f), x + w * 0.7f, y + h * 0.45f, x + w * 0.3f, y + h * 0.45f);
    arrows.addTriangle (x + w * 0.5f, y + h * (0.55f + 0.2f), x + w * 0.7f, y + h * 0.55f, x + w * 0.3f, y + h * 0.55f);
    g.setColour (look.arrow);
    g.fillPath (arrows);
}
