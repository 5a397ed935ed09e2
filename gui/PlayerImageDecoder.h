#pragma once

#include <cstddef>
#include <functional>

#include <juce_graphics/juce_graphics.h>

// Decodes an image from the instrument file, the layout or the built-in skin. Where JUCE is built against the
// system's libpng and libjpeg, PNG and JPEG data go straight to those libraries with error handlers that return to
// the caller: JUCE's own handlers do not return safely from a decoding error there. GIF data goes to GifDecoder;
// nothing else decodes (JUCE reads no other format). Every image's pixels are checked (ImagePixels): an image whose
// memory cannot be had does not decode.
namespace PlayerImageDecoder
{
// A JPEG's decoder goes over the whole image once for each of its scans; a progressive JPEG needs a dozen or so.
// Beyond this many the image does not decode.
constexpr int maximumJpegScans = 64;

// A JPEG's decoding asks shouldStop (when given) as it goes, and stops, decoding nothing, once it answers true.
juce::Image decode (const void* data, std::size_t size, const std::function<bool()>& shouldStop = {});
} // namespace PlayerImageDecoder
