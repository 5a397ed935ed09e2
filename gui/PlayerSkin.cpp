/*
 * Serves the built-in skin's images. Each is decoded from embedded PNG bytes on first use and then
 * shared through JUCE's ImageCache while it stays there.
 */
#include "gui/PlayerSkin.h"

#include <cstddef>

#include "gui/PlayerImageDecoder.h"
#include "gui/PlayerSkinData.h"

namespace PlayerSkin
{
namespace
{
// Decoded once and kept in JUCE's image cache while in use, keyed as ImageCache::getFromMemory keys it.
juce::Image decode (const unsigned char* data, std::size_t size)
{
    // The embedded bytes keep one address for the whole process, so that address works as a stable
    // key.
    const auto key = (juce::int64) (juce::pointer_sized_int) data;
    auto image = juce::ImageCache::getFromHashCode (key);
    if (! image.isValid())
    {
        // A failed decode is not cached, so the next call tries again.
        image = PlayerImageDecoder::decode (data, size);
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, key);
    }
    return image;
}
} // namespace

// Each accessor returns a null image when its bytes do not decode.
juce::Image background() { return decode (tansySkinBackgroundPng, tansySkinBackgroundPngSize); }
juce::Image button() { return decode (tansySkinButtonPng, tansySkinButtonPngSize); }
juce::Image faderThumb() { return decode (tansySkinFaderThumbPng, tansySkinFaderThumbPngSize); }
juce::Image levelMeter() { return decode (tansySkinLevelMeterPng, tansySkinLevelMeterPngSize); }
juce::Image vuMeter() { return decode (tansySkinVUMeterPng, tansySkinVUMeterPngSize); }
} // namespace PlayerSkin
