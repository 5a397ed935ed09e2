/*
 * Copies a rectangle of the root window into a JUCE RGB image, one XGetPixel call per pixel,
 * splitting each pixel value into red, green and blue bytes from high to low. For example,
 * 0x336699 becomes red 0x33, green 0x66, blue 0x99.
 */
#include "tests/host/XScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr || area.isEmpty())
        return {};

    juce::Image result;
    // When XGetImage returns null, the result stays a null image, as it does with no display.
    if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 static_cast<unsigned> (area.getWidth()), static_cast<unsigned> (area.getHeight()),
                                 AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                result.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> ((pixel >> 16) & 0xFF),
                                                       static_cast<juce::uint8> ((pixel >> 8) & 0xFF),
                                                       static_cast<juce::uint8> (pixel & 0xFF)));
            }
        // The pixels are already copied into the JUCE image, so the X image can go.
        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return result;
}
