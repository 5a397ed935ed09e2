#pragma once

#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/CPlayerGUI.h"

// A surface built from a layout text (and optionally background image bytes), with its message boxes recorded.
struct BuiltSurface
{
    explicit BuiltSurface (std::string layout, juce::MemoryBlock image = {}, std::uint32_t accent = 0)
        : gui (PlayerLayoutSource { std::move (layout), std::move (image), accent })
    {
        gui.setErrorReporter ([this] (const juce::String& title, const juce::String& text) {
            errorTitles.add (title);
            errorTexts.add (text);
        });
        gui.buildLayout();
        gui.finishBuild();
    }

    int numControls() const { return gui.getNumChildComponents(); }
    juce::Component& child (int i) const { return *gui.getChildComponent (i); }

    juce::StringArray errorTitles, errorTexts;
    CPlayerGUI gui;
};

inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    return image;
}

inline juce::MemoryBlock pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// One child of an "Images" element: <tag attributes>JUCE base64 of bytes</tag>.
inline std::string imageElement (const std::string& tag, const juce::MemoryBlock& bytes, const std::string& attributes = {})
{
    return "<" + tag + (attributes.empty() ? "" : " " + attributes) + ">" + bytes.toBase64Encoding().toStdString()
         + "</" + tag + ">";
}

// The surface as it paints itself and its controls, at its own size.
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
