#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "gui/PlayerLayoutSource.h"

// What a layout becomes before any component exists: the checked and parsed XML, the decoded background and layout
// images. A layout comes from an instrument file, and reading it (juce::XmlDocument's parse, the image decoders) is
// left to a thread of its own, so that no file, however made, holds the thread that builds the surface: a read that
// ends late only delays its surface, and one past the surface's time limit counts as a bad layout.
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
};

// The whole read, on the calling thread.
ReadLayout read (const PlayerLayoutSource& source);

// One read on a thread of its own. Dropping it before the read ends leaves the read to finish by itself, its result
// unused (the plug-in's module then stays loaded until the process ends).
class Reading
{
public:
    using ReadFunction = std::function<ReadLayout (const PlayerLayoutSource&)>;
    explicit Reading (PlayerLayoutSource source, ReadFunction readFunction = read);
    ~Reading();

    // Waits up to ms for the read to end; true when it has.
    bool waitFor (int ms);
    bool isDone();
    // The result, once done; once only.
    ReadLayout take();

private:
    struct Shared;
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE (Reading)
};
} // namespace LayoutReader
