#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

// A check of a layout text before juce::XmlDocument parses it. The scan walks the text the way XmlDocument's parser
// does (its whitespace, comments, tags, attributes, quoted values, entities, CDATA sections and error recovery), but
// builds nothing, and refuses a text on which the parser would recurse or allocate without bound, run for
// minutes, loop for ever or read past the text's end. Real layouts stay far below every limit.
namespace LayoutXmlScan
{
// Elements open at once; the parser and XmlElement recurse once per level.
constexpr int maximumDepth = 256;
// Elements, text runs and CDATA sections, each an XmlElement.
constexpr int maximumElements = 16384;
constexpr int maximumAttributes = 262144;
// Distinct tag and attribute names. JUCE keeps every name in one sorted array, which costs time in the square of
// their number.
constexpr int maximumDistinctNames = 2048;
// Characters the parser may pass over, per character of the text, beyond a fixed allowance; the parser reads some
// stretches twice, and some malformed ones once per open element.
constexpr int maximumPassesOverText = 4;
constexpr std::int64_t workAllowance = 1 << 22;

// What the parser would meet, as far as the scan went.
struct Counts
{
    int elements = 0;      // text runs and CDATA sections among them
    int attributes = 0;
    int distinctNames = 0; // tag and attribute names
    int depth = 0;         // the root is 1
    std::int64_t work = 0; // bytes the parser passes over or copies
};

// Empty when the text may go to the parser; otherwise why not.
juce::String findUnsafeStructure (const juce::String& text, Counts& counts);
} // namespace LayoutXmlScan
