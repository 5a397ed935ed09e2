#pragma once

#include <functional>

#include <cstddef>
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

// Checks on the layout text and its images, which come from instrument files: nothing here trusts a size or a depth
// that the input declares.
namespace PlayerLayoutInput
{
// The largest image accepted, by its header, before anything is decoded: at most this many pixels per side and in
// all (64 MiB as ARGB).
constexpr int maximumImageSide = 8192;
constexpr std::int64_t maximumImagePixels = 16 * 1024 * 1024;
// The largest byte count a layout image's base64 text may declare.
constexpr std::size_t maximumEncodedImageBytes = 32 * 1024 * 1024;

// The layout text as one character per byte (Latin-1), up to the first zero byte.
juce::String textFromBytes (const char* bytes, std::size_t size);

// Empty when the text may go to the XML parser; otherwise why not (LayoutXmlScan).
juce::String findUnsafeStructure (const juce::String& text);

// Decodes JUCE's base64 form ("<byte count>.<characters>") into bytes. False for a count that is not plain digits,
// is 0, exceeds maximumEncodedImageBytes or is more than the characters after the dot can hold.
bool decodeBase64 (const juce::String& text, juce::MemoryBlock& result);

// The width and height that a PNG, JPEG or GIF declares for the image its decoder would allocate; false when the
// data is none of these or its header is cut short.
bool readImageSize (const void* data, std::size_t size, int& width, int& height);

// Decodes a PNG, JPEG or GIF whose declared size is within the caps; a null image for anything else.
juce::Image loadImage (const void* data, std::size_t size, const std::function<bool()>& shouldStop = {});
} // namespace PlayerLayoutInput
