#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Pictures for the widget tests: images whose pixels say where they came from, and components painted into an
// image without a display.
namespace WidgetTestImages
{
    // Frame k of a filmstrip is filled with a colour whose red channel is k.
    inline juce::Colour frameColour (int k)
    {
        return juce::Colour ((juce::uint8) k, (juce::uint8) 200, (juce::uint8) 100);
    }

    inline void markDoubleDensity (juce::Image& image, bool twoX)
    {
        if (twoX)
            image.getProperties()->set ("2x", true);
    }

    inline juce::Image makeSolid (int width, int height, juce::Colour colour, bool twoX = false)
    {
        juce::Image image (juce::Image::ARGB, width, height, false);
        image.clear (image.getBounds(), colour);
        markDoubleDensity (image, twoX);
        return image;
    }

    // A strip of numFrames equal frames, stacked from top to bottom or side by side.
    inline juce::Image makeFilmstrip (int width, int height, int numFrames, bool vertical, bool twoX = false)
    {
        juce::Image image (juce::Image::ARGB, width, height, false);

        for (int k = 0; k < numFrames; ++k)
        {
            const auto area = vertical ? juce::Rectangle<int> (0, height * k / numFrames, width, height / numFrames)
                                       : juce::Rectangle<int> (width * k / numFrames, 0, width / numFrames, height);
            image.clear (area, frameColour (k));
        }

        markDoubleDensity (image, twoX);
        return image;
    }

    // The component as it paints itself over a transparent background, at its own size.
    inline juce::Image paint (juce::Component& component)
    {
        const auto width = juce::jmax (1, component.getWidth());
        const auto height = juce::jmax (1, component.getHeight());
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    inline bool isCovered (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getAlpha() > 127;
    }

    // The first covered pixel and the number of covered pixels along a row or column; first is -1 when none is.
    struct Run
    {
        int first = -1;
        int length = 0;
    };

    inline Run coveredRun (const juce::Image& image, bool alongColumn, int fixed)
    {
        Run run;
        const auto count = alongColumn ? image.getHeight() : image.getWidth();

        for (int i = 0; i < count; ++i)
        {
            if (alongColumn ? isCovered (image, fixed, i) : isCovered (image, i, fixed))
            {
                if (run.first < 0)
                    run.first = i;

                ++run.length;
            }
        }

        return run;
    }

    // A mouse event on component from the main mouse source, as JUCE would deliver it.
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::Point<float> downPosition, int numberOfClicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, now, downPosition, now, numberOfClicks, position != downPosition);
    }

    // Names a parameterised case by its param's name.
    struct CaseName
    {
        template <typename TestParamInfo>
        std::string operator() (const TestParamInfo& tested) const { return tested.param.name; }
    };

    inline juce::MouseWheelDetails wheel (float deltaX, float deltaY)
    {
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        return details;
    }
}
