#include "gui/PlayerSkin.h"

#include <cstddef>

extern const unsigned char tansySkinBackgroundPng[];
extern const std::size_t tansySkinBackgroundPngSize;
extern const unsigned char tansySkinButtonPng[];
extern const std::size_t tansySkinButtonPngSize;
extern const unsigned char tansySkinFaderThumbPng[];
extern const std::size_t tansySkinFaderThumbPngSize;
extern const unsigned char tansySkinLevelMeterPng[];
extern const std::size_t tansySkinLevelMeterPngSize;
extern const unsigned char tansySkinVUMeterPng[];
extern const std::size_t tansySkinVUMeterPngSize;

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
