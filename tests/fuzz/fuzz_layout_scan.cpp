// Checks the layout scan against JUCE's XML parser on arbitrary text: whatever the scan lets through, the parser
// finishes, and a document it returns holds the attributes, names and depth that the scan counted, and no more
// elements.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <juce_core/juce_core.h>

#include "gui/LayoutXmlScan.h"

namespace
{
struct Tally
{
    int elements = 0, attributes = 0, depth = 0;
    std::set<juce::String> names;
};

void tally (const juce::XmlElement& e, int depth, Tally& t)
{
    ++t.elements;
    if (e.isTextElement())
        return;
    t.depth = std::max (t.depth, depth);
    t.names.insert (e.getTagName());
    t.attributes += e.getNumAttributes();
    for (int i = 0; i < e.getNumAttributes(); ++i)
        t.names.insert (e.getAttributeName (i));
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        tally (*child, depth + 1, t);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* zero = static_cast<const std::uint8_t*> (std::memchr (data, 0, size));
    const std::string bytes (reinterpret_cast<const char*> (data), zero != nullptr ? (std::size_t) (zero - data) : size);
    const juce::String text (juce::CharPointer_ASCII (bytes.c_str()));

    LayoutXmlScan::Counts counts;
    if (LayoutXmlScan::findUnsafeStructure (text, counts).isNotEmpty())
        return 0;

    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();
    if (root == nullptr)
        return 0;

    Tally t;
    tally (*root, 1, t);
    if (t.elements > counts.elements || t.attributes != counts.attributes || t.depth != counts.depth
        || (int) t.names.size() != counts.distinctNames)
        std::abort();
    return 0;
}
