#include "gui/LayoutReader.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "gui/ModulePin.h"
#include "gui/PlayerLayoutInput.h"

namespace LayoutReader
{
namespace
{
std::vector<LayoutImage> readImages (const juce::XmlElement& imagesElement, std::int64_t& pixelsDecoded)
{
    std::vector<LayoutImage> images;
    for (auto* element : imagesElement.getChildIterator())
    {
        juce::MemoryBlock bytes;
        if (! PlayerLayoutInput::decodeBase64 (element->getAllSubText(), bytes))
            continue;

        // The budget counts what the read may decode, by the image's header, before decoding it.
        int width = 0, height = 0;
        if (! PlayerLayoutInput::readImageSize (bytes.getData(), bytes.getSize(), width, height))
            continue;
        const auto pixels = (std::int64_t) width * height;
        if (pixelsDecoded + pixels > maximumLayoutImagePixels)
            continue;
        pixelsDecoded += pixels;

        auto image = PlayerLayoutInput::loadImage (bytes.getData(), bytes.getSize());
        if (image.isValid())
            images.push_back ({ element->getTagName(), element->getTagName().getIntValue(), element->getBoolAttribute ("2x"),
                                std::move (image) });
    }
    return images;
}
} // namespace

ReadLayout read (const PlayerLayoutSource& source)
{
    ReadLayout result;
    const auto imageSize = source.imageData.getSize();
    result.builtInBackground = imageSize == 0;
    if (imageSize > 0)
        result.background = PlayerLayoutInput::loadImage (source.imageData.getData(), imageSize);

    const auto text = PlayerLayoutInput::textFromBytes (source.layoutXml.data(), source.layoutXml.size());
    result.parseError = PlayerLayoutInput::findUnsafeStructure (text);
    if (result.parseError.isEmpty())
    {
        juce::XmlDocument document (text);
        result.root = document.getDocumentElement();
        result.parseError = document.getLastParseError();
    }

    if (result.root != nullptr && result.root->getTagName().equalsIgnoreCase ("Player"))
    {
        std::int64_t pixelsDecoded = 0;
        for (auto* element : result.root->getChildIterator())
            if (element->getTagName().equalsIgnoreCase ("Images"))
                result.images.push_back (readImages (*element, pixelsDecoded));
    }
    return result;
}

struct Reading::Shared
{
    PlayerLayoutSource source;
    ReadFunction readFunction;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    ReadLayout result;

    void run()
    {
        auto read = readFunction (source);
        source = {};  // only this thread uses it
        const std::lock_guard<std::mutex> guard (lock);
        result = std::move (read);
        done = true;
        ended.notify_all();
    }
};

Reading::Reading (PlayerLayoutSource source, ReadFunction readFunction) : shared (std::make_shared<Shared>())
{
    shared->source = std::move (source);
    shared->readFunction = std::move (readFunction);
    try
    {
        std::thread ([s = shared] { s->run(); }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the read runs here, as it would have without one.
        shared->run();
    }
}

Reading::~Reading()
{
    // The thread keeps what it reads alive by itself; its code must stay too.
    if (! isDone())
        ModulePin::keepLoaded();
}

bool Reading::waitFor (int ms)
{
    std::unique_lock<std::mutex> guard (shared->lock);
    return shared->ended.wait_for (guard, std::chrono::milliseconds (ms), [this] { return shared->done; });
}

bool Reading::isDone()
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->done;
}

ReadLayout Reading::take()
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return std::move (shared->result);
}
} // namespace LayoutReader
