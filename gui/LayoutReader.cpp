/*
 * Reads a layout source into a ReadLayout: the background image, the XML once findUnsafeStructure
 * lets it through, and the images of each "Images" child of a "Player" root. shouldStop is checked
 * between stages, and a stopped read returns stoppedRead rather than a partial result. The outer
 * read turns a bad_alloc that nothing inside catches into readWithoutMemory.
 */
#include "gui/LayoutReader.h"

#include <new>

#include "gui/PlayerLayoutInput.h"

namespace LayoutReader
{
namespace
{
std::vector<LayoutImage> readImages (const juce::XmlElement& imagesElement, std::int64_t& pixelsDecoded,
                                     const StopQuery& shouldStop)
{
    std::vector<LayoutImage> images;
    for (auto* element : imagesElement.getChildIterator())
    {
        if (shouldStop())
            break;

        juce::MemoryBlock bytes;
        // Text that does not decode as base64, or whose header gives no size, leaves that image
        // out.
        if (! PlayerLayoutInput::decodeBase64 (element->getAllSubText(), bytes))
            continue;

        // The budget counts what the read may decode, by the image's header, before decoding it.
        int width = 0, height = 0;
        if (! PlayerLayoutInput::readImageSize (bytes.getData(), bytes.getSize(), width, height))
            continue;
        const auto pixels = (std::int64_t) width * height;
        // One budget runs across all the Images elements. With 30M pixels already counted, a
        // 4M-pixel image is skipped, but a later 2M-pixel one still fits.
        if (pixelsDecoded + pixels > maximumLayoutImagePixels)
            continue;
        // Counted before decoding, so an image that then fails to load still uses up its share.
        pixelsDecoded += pixels;

        auto image = PlayerLayoutInput::loadImage (bytes.getData(), bytes.getSize(), shouldStop);
        if (image.isValid())
            images.push_back ({ element->getTagName(), element->getTagName().getIntValue(), element->getBoolAttribute ("2x"),
                                std::move (image) });
    }
    return images;
}

// An image whose memory (its bytes, its pixels or its place in the list) cannot be had is left out.
void readImagesOf (const juce::XmlElement& root, ReadLayout& result, const StopQuery& shouldStop)
{
    std::int64_t pixelsDecoded = 0;
    for (auto* element : root.getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("Images"))
            continue;
        // The empty list goes in first, so an Images element whose read runs out of memory still
        // holds its place in document order.
        result.images.emplace_back();
        try
        {
            result.images.back() = readImages (*element, pixelsDecoded, shouldStop);
        }
        catch (const std::bad_alloc&)
        {
        }
    }
}

ReadLayout readWhole (const PlayerLayoutSource& source, const StopQuery& shouldStop)
{
    ReadLayout result;
    const auto imageSize = source.imageData.getSize();
    // Set only when there are no bytes; bytes that do not decode leave background null with this
    // flag false.
    result.builtInBackground = imageSize == 0;
    if (imageSize > 0)
        result.background = PlayerLayoutInput::loadImage (source.imageData.getData(), imageSize, shouldStop);
    if (shouldStop())
        return stoppedRead();

    const auto text = PlayerLayoutInput::textFromBytes (source.layoutXml.data(), source.layoutXml.size());
    result.parseError = PlayerLayoutInput::findUnsafeStructure (text);
    // The XML is parsed only when the scan finds nothing unsafe; otherwise parseError holds the
    // scan's reason and root stays null.
    if (result.parseError.isEmpty())
    {
        juce::XmlDocument document (text);
        result.root = document.getDocumentElement();
        result.parseError = document.getLastParseError();
    }

    if (shouldStop())
        return stoppedRead();

    // Images are read only under a root whose tag, in any case, is "Player".
    if (result.root != nullptr && result.root->getTagName().equalsIgnoreCase ("Player"))
        readImagesOf (*result.root, result, shouldStop);
    if (shouldStop())
        return stoppedRead();
    return result;
}
} // namespace

ReadLayout stoppedRead()
{
    ReadLayout stopped;
    stopped.stopped = true;
    return stopped;
}

ReadLayout read (const PlayerLayoutSource& source)
{
    // A query that never asks the read to stop.
    return read (source, [] { return false; });
}

ReadLayout readWithoutMemory() noexcept
{
    ReadLayout failed;
    failed.outOfMemory = true;
    return failed;
}

juce::String outOfMemoryText()
{
    return "The layout needs more memory than the system could provide.";
}

ReadLayout read (const PlayerLayoutSource& source, const StopQuery& shouldStop)
{
    try
    {
        // readImagesOf catches its own images' bad_alloc, so what reaches here comes from the
        // background, the text or the parse.
        return readWhole (source, shouldStop);
    }
    catch (const std::bad_alloc&)
    {
        return readWithoutMemory();
    }
}
} // namespace LayoutReader
