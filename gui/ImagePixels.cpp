#include "gui/ImagePixels.h"

#include <new>

namespace ImagePixels
{
// Maps both a thrown bad_alloc and an image whose bitmap data pointer is null to a null image.
juce::Image allocate (juce::Image::PixelFormat format, int width, int height, bool clear) noexcept
{
    try
    {
        juce::Image image (format, width, height, clear);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        if (pixels.data != nullptr)
            return image;
    }
    catch (const std::bad_alloc&)
    {
    }
    return {};
}
} // namespace ImagePixels
