// Checks the layout scan against JUCE's XML parser on arbitrary text: whatever the scan lets through, the parser
// finishes, and a document it returns holds the attributes, names and depth that the scan counted, and no more
// elements.
#include <cstdlib>
#include <cstring>
#include <string>

#include <juce_core/juce_core.h>

#include "gui/LayoutXmlScan.h"
#include "tests/support/XmlTally.h"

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

    const XmlTally t (*root);
    if (t.elements > counts.elements || t.attributes != counts.attributes || t.depth != counts.depth
        || (int) t.names.size() != counts.distinctNames)
        std::abort();
    return 0;
}
