/*
 * Draws a dB level from an image, either as a bar whose lit share grows from the floor to the
 * maximum, or as the whole image faded by the level. setLevel and setPeak only ever raise the
 * level. Only fallOneStep lowers it, called by the shared driver that the meter joins in its
 * constructor and leaves in its destructor. The image's size, halved for a "2x" image, sets the
 * component's size, and its shape sets the bar's direction.
 */
#include "gui/RLevelMeter.h"

#include <cmath>

#include "gui/RLevelMeterDriver.h"

RLevelMeter::RLevelMeter (juce::Image img)
{
    setImage (std::move (img));
    // The level starts at -30 dB, so this raises it to 0: a new meter shows full and then falls.
    setLevel (0.0f);
    setOpaque (false);
    RLevelMeterDriver::getInstance()->addMeter (this);
}

// Never creates a driver: one that JUCE's shutdown has already deleted stays deleted.
RLevelMeter::~RLevelMeter()
{
    if (auto* driver = RLevelMeterDriver::getInstanceWithoutCreating())
        driver->removeMeter (this);
}

void RLevelMeter::setImage (juce::Image img)
{
    is2x = img.isValid() && (bool) img.getProperties()->getWithDefault ("2x", false);
    image = std::move (img);

    const auto w = image.isValid() ? image.getWidth() : 0;
    const auto h = image.isValid() ? image.getHeight() : 0;
    const auto s = getDensity();

    setSize (w / s, h / s);
    // A square image counts as vertical.
    horizontal = h < w;
    repaint();
}

void RLevelMeter::setLevel (float dB)
{
    // A level that is not finite would never fall back to the floor.
    if (std::isfinite (dB) && dB > level)
    {
        level = dB;
        repaint();
    }
}

void RLevelMeter::setPeak (float peak)
{
    auto dB = -100.0f;

    if (peak > 0.0f)
        dB = juce::jmax (-100.0f, 20.0f * std::log10 (peak));

    setLevel (dB);
}

void RLevelMeter::setOpacityMode (bool on)
{
    opacityMode = on;
    repaint();
}

void RLevelMeter::setMinDb (float dB)
{
    if (! std::isfinite (dB))
        return;

    minDb = dB;
    repaint();
}

void RLevelMeter::setMaxDb (float dB)
{
    if (! std::isfinite (dB) || ! (maxDb > minDb))
        return;

    maxDb = dB;
    repaint();
}

bool RLevelMeter::fallOneStep()
{
    if (level < minDb)
        return false;

    // A level at the floor still drops once: with a floor of -30 it goes to -31, then stops.
    level -= 1.0f;
    repaint();
    return true;
}

void RLevelMeter::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);

    if (! image.isValid())
        return;

    const auto s = getDensity();
    const auto W = image.getWidth();
    const auto H = image.getHeight();
    const auto w = W / s;
    const auto h = H / s;

    if (opacityMode)
    {
        // A floor of 0 dB leaves no range to fade through: the image stays invisible.
        if (minDb == 0.0f)
            return;

        // Example: floor -30, level -15 gives opacity 0.5. A level of 0 or above is fully opaque,
        // and a level at or below the floor is invisible.
        g.setOpacity (1.0f - juce::jmin (1.0f, std::abs (level / minDb)));
        g.drawImage (image, 0, 0, w, h, 0, 0, W, H);
        return;
    }

    // A range of zero width shows an empty bar.
    const auto range = minDb - maxDb;
    // Example: floor -30, maximum 0, level -15: 15 / -30 gives a lit share of 0.5.
    const auto f = range == 0.0f ? 0.0f
                                 : juce::jmin (1.0f, std::abs (juce::jmax (0.0f, level - minDb) / range));

    if (horizontal)
    {
        // The lit length is in drawn pixels, and the source slice is s times as long. A
        // 200-pixel-wide "2x" image at 0.5 lights 50 drawn pixels taken from 100 source pixels.
        const auto lit = (int) (f * (float) W / (float) s);

        if (lit > 0)
            g.drawImage (image, 0, 0, lit, h, 0, 0, lit * s, H);
    }
    else
    {
        const auto lit = (int) (f * (float) H / (float) s);

        // A vertical bar is cut from the image's bottom and drawn at the meter's bottom.
        if (lit > 0)
            g.drawImage (image, 0, h - lit, w, lit, 0, H - lit * s, W, lit * s);
    }
}
