/*
 * Checks text as a web address before it becomes a URL: the characters first, then the scheme,
 * then a non-empty host.
 */
#include "gui/WebLink.h"

namespace WebLink
{
    std::optional<juce::URL> parse (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            // Control characters, space, anything outside ASCII, and the listed quote and shell
            // characters all reject the text.
            if (c <= 0x20 || c >= 0x7F || juce::String ("\"'`$\\<>{}|^").containsChar (c))
                return std::nullopt;
        }

        const auto lower = text.toLowerCase();
        const int schemeLength = lower.startsWith ("https://") ? 8 : lower.startsWith ("http://") ? 7 : 0;
        if (schemeLength == 0)
            return std::nullopt;

        const auto rest = text.substring (schemeLength);
        const int authorityEnd = rest.indexOfAnyOf ("/?#");
        const auto authority = rest.substring (0, authorityEnd < 0 ? rest.length() : authorityEnd);
        const auto host = authority.fromLastOccurrenceOf ("@", false, false).upToFirstOccurrenceOf (":", false, false);
        if (host.isEmpty())
            return std::nullopt;

        return juce::URL (text);
    }
}
