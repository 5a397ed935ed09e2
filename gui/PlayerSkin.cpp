#include "gui/PlayerSkin.h"
#include "gui/PlayerSkinData.h"

#include <cstddef>

namespace PlayerSkin
{
namespace
{
juce::Image decode (const unsigned char* data, std::size_t size)
{
    return juce::ImageCache::getFromMemory (data, (int) size);
}
} // namespace

juce::Image background() { return decode (tansySkinBackgroundPng, tansySkinBackgroundPngSize); }
juce::Image button() { return decode (tansySkinButtonPng, tansySkinButtonPngSize); }
juce::Image faderThumb() { return decode (tansySkinFaderThumbPng, tansySkinFaderThumbPngSize); }
juce::Image levelMeter() { return decode (tansySkinLevelMeterPng, tansySkinLevelMeterPngSize); }
juce::Image vuMeter() { return decode (tansySkinVUMeterPng, tansySkinVUMeterPngSize); }
} // namespace PlayerSkin
