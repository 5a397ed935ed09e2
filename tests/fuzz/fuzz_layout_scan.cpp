// Checks the layout scan against JUCE's XML parser on arbitrary text: whatever the scan lets through, the parser
// finishes, and a document it returns holds the attributes, names and depth that the scan counted, and no more
// elements. The parser's cost shows in what it allocates, most of it copies of text: an accepted text whose parse
// allocates far more than the scan's work count allows (a construct the scan counts too low) stops the run too.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sanitizer/allocator_interface.h>

#include <juce_core/juce_core.h>

#include "gui/LayoutXmlScan.h"
#include "tests/support/XmlTally.h"

namespace
{
std::atomic<bool> counting { false };
std::atomic<std::size_t> bytesAllocated { 0 };

void countAllocation (const volatile void*, std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        bytesAllocated.fetch_add (size, std::memory_order_relaxed);
}

void ignoreFree (const volatile void*) {}

// Bytes per unit of the scan's work, and per element and attribute (the parser's nodes), beyond a fixed allowance.
constexpr std::size_t bytesPerWork = 8, bytesPerNode = 512, allowance = 1 << 16;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* zero = static_cast<const std::uint8_t*> (std::memchr (data, 0, size));
    const std::string bytes (reinterpret_cast<const char*> (data), zero != nullptr ? (std::size_t) (zero - data) : size);
    const juce::String text (juce::CharPointer_ASCII (bytes.c_str()));

    LayoutXmlScan::Counts counts;
    if (LayoutXmlScan::findUnsafeStructure (text, counts).isNotEmpty())
        return 0;

    // Names go to JUCE's global string pool, whose array grows with every name that earlier inputs left in it:
    // emptied first, it grows with this input's names alone.
    juce::StringPool::getGlobalPool().garbageCollect();
    juce::XmlDocument document (text);
    bytesAllocated = 0;
    counting = true;
    const auto root = document.getDocumentElement();
    counting = false;

    const auto allowed = bytesPerWork * (std::size_t) counts.work
                       + bytesPerNode * (std::size_t) (counts.elements + counts.attributes) + allowance;
    if (bytesAllocated.load() > allowed)
    {
        std::fprintf (stderr, "the parse allocated %zu bytes where the scan's counts allow %zu\n", bytesAllocated.load(), allowed);
        std::abort();
    }

    if (root == nullptr)
        return 0;

    const XmlTally t (*root);
    if (t.elements > counts.elements || t.attributes != counts.attributes || t.depth != counts.depth
        || (int) t.names.size() != counts.distinctNames)
        std::abort();
    return 0;
}
