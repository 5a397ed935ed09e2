#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "gui/PlayerLayoutSource.h"

// What a layout becomes before any component exists: the checked and parsed XML, the decoded background and layout
// images. A layout comes from an instrument file, and reading it (juce::XmlDocument's parse, the image decoders) is
// left to a thread of its own (LayoutReads), so that no file, however made, holds the thread that builds the
// surface.
namespace LayoutReader
{
// Layout images that one read may decode, in pixels by their headers (128 MiB as ARGB; with the largest background,
// well under a second of decoding): images beyond it are left out.
constexpr std::int64_t maximumLayoutImagePixels = 32 * 1024 * 1024;

struct LayoutImage
{
    juce::String tag; // the element's tag name: the image's key as text
    int key = 0;      // the tag name as a number
    bool twoX = false;
    juce::Image image;
};

struct ReadLayout
{
    std::unique_ptr<juce::XmlElement> root; // null when the text did not parse or was refused
    juce::String parseError;                // why root is null
    juce::Image background;                 // null when the source's image does not decode, or has none
    bool builtInBackground = false;         // the source has none: the surface takes the built-in one
    // Per "Images" child of the root, in document order, the images it holds that decoded within the budget.
    std::vector<std::vector<LayoutImage>> images;
    bool stopped = false; // the read was told to stop before it ended: nothing of it may be used
    // Memory for the text, its parse or the read itself could not be had: the layout does not build (root is null).
    bool outOfMemory = false;
};

// Asked at the read's safe points (after the parse, between images, and inside a JPEG's decoding): true when the
// read should stop there.
using StopQuery = std::function<bool()>;

// What a read told to stop returns: nothing of it may be used.
ReadLayout stoppedRead();
// What a read whose memory could not be had returns. Allocates nothing.
ReadLayout readWithoutMemory() noexcept;
// The box's text for such a read.
juce::String outOfMemoryText();

// The whole read, on the calling thread. A read told to stop returns early, as stoppedRead. Memory that the read
// cannot have never leaves it as an exception: an image whose pixels cannot be had is left out (as one that does not
// decode), and a text or parse that cannot be had makes the read readWithoutMemory.
ReadLayout read (const PlayerLayoutSource& source, const StopQuery& shouldStop);
ReadLayout read (const PlayerLayoutSource& source);
} // namespace LayoutReader
