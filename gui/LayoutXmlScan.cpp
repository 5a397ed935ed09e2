#include "gui/LayoutXmlScan.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace LayoutXmlScan
{
namespace
{
using juce::juce_wchar;

// The characters XmlDocument takes into tag and attribute names.
bool isNameCharacter (juce_wchar c)
{
    if (c < 160)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == ':' || c == '.';
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

// Follows XmlDocument's parser step by step over the text's UTF-8 bytes (whose markup characters are all ASCII,
// a byte that never occurs inside a longer sequence); each member function stands for the parser's function of
// the same purpose. The parser's "out of data" flag stays set once set, as there. A refusal ends the walk by
// making the text look ended, so every loop unwinds the way the parser's do at the end of its input.
class Walker
{
public:
    Walker (const juce::String& text, Counts& countsToFill)
        : p (text.toRawUTF8()),
          end (p + std::strlen (p)),
          budget ((std::int64_t) maximumPassesOverText * (end - p) + workAllowance),
          counts (countsToFill)
    {
        for (int c = 0; c < 128; ++c)
            asciiWhitespace[c] = juce::CharacterFunctions::isWhitespace ((juce_wchar) c);
    }

    juce::String walk()
    {
        skipWhitespaceAndComments();
        if (startsWith ("<!DOCTYPE", true))
            return "DOCTYPE declarations are not supported";
        readElement (1);
        return reason;
    }

private:
    bool atEnd() const { return stopped || p >= end; }

    // The byte `offset` bytes on: the character there when every character before it is ASCII. 0 past the end.
    char byteAt (std::ptrdiff_t offset = 0) const { return stopped || offset >= end - p ? 0 : p[offset]; }

    juce_wchar character() const
    {
        if (atEnd())
            return 0;
        const auto b = (unsigned char) *p;
        return b < 0x80 ? (juce_wchar) b : *juce::CharPointer_UTF8 (p);
    }

    void nextCharacter()
    {
        if (atEnd())
            return;
        ++p;
        while (p < end && ((unsigned char) *p & 0xc0) == 0x80)
            ++p;
        spend (1);
    }

    bool isWhitespace (juce_wchar c) const
    {
        return c < 128 ? asciiWhitespace[c] : juce::CharacterFunctions::isWhitespace (c);
    }

    // Whether the text here begins with `text`, which is ASCII; ignoring case, no other character that the parser
    // would take as equal (U+0130 and U+212A lower to 'i' and 'k') matters to the texts compared here.
    bool startsWith (const char* text, bool ignoreCase = false) const
    {
        const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c + 'a' - 'A') : c; };
        for (int i = 0; text[i] != 0; ++i)
        {
            const auto c = byteAt (i);
            if (ignoreCase ? lower (c) != lower (text[i]) : c != text[i])
                return false;
        }
        return true;
    }

    void refuse (const juce::String& why)
    {
        if (! stopped)
            reason = why;
        stopped = true;
    }

    void spend (std::int64_t bytes)
    {
        counts.work += bytes;
        if (counts.work > budget)
            refuse ("The layout makes the XML parser read its text over and over");
    }

    // Past ASCII characters that the caller has seen.
    void skip (int bytes)
    {
        p = std::min (p + bytes, end);
        spend (bytes);
    }

    // The first occurrence of `text` from here on, or null; the parser then jumps past it.
    const char* find (const char* text)
    {
        if (atEnd())
            return nullptr;
        const std::string_view rest (p, (std::size_t) (end - p));
        const auto at = rest.find (text);
        spend ((std::int64_t) (at == std::string_view::npos ? rest.size() : at) + 1);
        return at == std::string_view::npos ? nullptr : p + at;
    }

    // Past an opening of `openingLength` ASCII characters and the `closing` that ends it; where none does, the
    // parser runs out of data there.
    bool skipSection (int openingLength, const char* closing)
    {
        skip (openingLength);
        const auto* close = find (closing);
        if (close == nullptr)
        {
            outOfData = true;
            return false;
        }
        p = close + std::strlen (closing);
        return true;
    }

    const char* endOfName()
    {
        auto* q = p;
        while (! stopped && q < end)
        {
            const auto b = (unsigned char) *q;
            if (! isNameCharacter (b < 0x80 ? (juce_wchar) b : *juce::CharPointer_UTF8 (q)))
                break;
            ++q;
            while (q < end && ((unsigned char) *q & 0xc0) == 0x80)
                ++q;
        }
        spend (q - p);
        return q;
    }

    juce_wchar readNextChar()
    {
        const auto c = character();
        if (c == 0)
            outOfData = true;
        else
            nextCharacter();
        return c;
    }

    void addElement (const char* nameStart, const char* nameEnd, int depth)
    {
        rootStarted = true;
        counts.depth = juce::jmax (counts.depth, depth);
        if (depth > maximumDepth)
            refuse ("Elements are nested more than " + juce::String (maximumDepth) + " levels deep");
        addNode();
        addName (nameStart, nameEnd);
    }

    void addNode()
    {
        if (++counts.elements > maximumElements)
            refuse ("The layout has more than " + juce::String (maximumElements) + " elements");
    }

    void addAttribute (const char* nameStart, const char* nameEnd)
    {
        if (++counts.attributes > maximumAttributes)
            refuse ("The layout has more than " + juce::String (maximumAttributes) + " attributes");
        addName (nameStart, nameEnd);
    }

    void addName (const char* nameStart, const char* nameEnd)
    {
        names.insert ({ nameStart, (std::size_t) (nameEnd - nameStart) });
        counts.distinctNames = (int) names.size();
        if (counts.distinctNames > maximumDistinctNames)
            refuse ("The layout uses more than " + juce::String (maximumDistinctNames) + " different names");
    }

    // Whitespace, comments and processing instructions; the parser skips these before every element and attribute.
    void skipWhitespaceAndComments()
    {
        for (;;)
        {
            auto* start = p;
            while (! atEnd() && isWhitespace (character()))
                nextCharacterUncounted();
            spend (p - start);

            if (atEnd())
            {
                outOfData = true;
                return;
            }
            if (byteAt() != '<')
                return;

            if (startsWith ("<!--"))
            {
                if (! skipSection (4, "-->"))
                    return;
            }
            else if (byteAt (1) == '?')
            {
                // Inside an element the parser can loop for ever on one, even one it meets while recovering
                // from a malformed tag.
                if (rootStarted)
                    refuse ("Processing instructions are only supported before the first element");
                if (! skipSection (2, "?>"))
                    return;
            }
            else
                return;
        }
    }

    // An element from its '<'; false where the parser returns none.
    bool readElement (int depth)
    {
        skipWhitespaceAndComments();
        if (outOfData || byteAt() != '<')
            return false;

        skip (1);
        auto* nameEnd = endOfName();
        if (nameEnd == p)
        {
            skipWhitespaceAndComments();
            nameEnd = endOfName();
            if (nameEnd == p)
                return false;
        }
        addElement (p, nameEnd, depth);
        p = nameEnd;

        for (;;)
        {
            skipWhitespaceAndComments();
            if (startsWith ("/>"))
            {
                skip (2);
                break;
            }
            if (byteAt() == '>')
            {
                skip (1);
                readChildren (depth);
                break;
            }
            if (! isNameCharacter (character()))
                break;

            auto* attributeStart = p;
            p = endOfName();
            auto* attributeEnd = p;
            skipWhitespaceAndComments();
            if (readNextChar() != '=')
                break;
            skipWhitespaceAndComments();
            if (byteAt() != '"' && byteAt() != '\'')
                break;
            addAttribute (attributeStart, attributeEnd);
            readQuotedValue();
        }
        return true;
    }

    void readChildren (int depth)
    {
        for (;;)
        {
            auto* beforeWhitespace = p;
            skipWhitespaceAndComments();
            if (outOfData)
                return;

            if (byteAt() == '<')
            {
                if (byteAt (1) == '/')
                {
                    if (const auto* close = find (">"))
                        p = close + 1;
                    return;
                }
                if (startsWith ("<![CDATA["))
                {
                    if (! skipSection (9, "]]>"))
                        return;
                    addNode();
                }
                else if (! readElement (depth + 1))
                    return;
            }
            else
            {
                // The parser reads a text run from before the whitespace it skipped.
                p = beforeWhitespace;
                if (! readText (depth))
                    return;
                if (p == beforeWhitespace)
                    refuse ("The layout makes the XML parser stop advancing");
            }
        }
    }

    // A text run up to the next tag; false where the parser stops reading the element's children.
    bool readText (int depth)
    {
        bool hasContent = false;
        for (;;)
        {
            const auto b = byteAt();
            if (b == '<')
            {
                if (! startsWith ("<!--"))
                    break;
                if (! skipSection (4, "-->"))
                    return false;
                continue;
            }
            if (b == 0)
            {
                outOfData = true;
                return false;
            }
            if (b == '&')
            {
                const auto entity = readEntity();
                if (entity.nameEnd - entity.nameStart > 1 && *entity.nameStart == '<')
                    readEntityElements (entity, depth);
                else
                    hasContent = true;
                continue;
            }

            auto* start = p;
            for (; ! hasContent && p < end && *p != '<' && *p != '&'; nextCharacterUncounted())
                hasContent = ! isWhitespace (character());
            while (p < end && *p != '<' && *p != '&')
                ++p;
            spend (p - start);
        }
        if (hasContent)
            addNode();
        return true;
    }

    void nextCharacterUncounted()
    {
        ++p;
        while (p < end && ((unsigned char) *p & 0xc0) == 0x80)
            ++p;
    }

    struct Entity
    {
        const char* nameStart = nullptr;
        const char* nameEnd = nullptr;
        int characterBytes = 1; // what a known entity or a character reference appends, at most
    };

    // From the '&'. The parser expands an unknown entity to its own name, and parses a name that begins with '<'
    // as elements.
    Entity readEntity()
    {
        skip (1);
        for (const char* known : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (startsWith (known, true))
            {
                skip ((int) std::strlen (known));
                return {};
            }

        if (byteAt() == '#')
        {
            constexpr Entity characterReference { nullptr, nullptr, 4 };
            skip (1);
            if (byteAt() == 'x' || byteAt() == 'X')
            {
                skip (1);
                for (int digits = 0; byteAt() != ';'; nextCharacter())
                    if (juce::CharacterFunctions::getHexDigitValue (character()) < 0 || ++digits > 8)
                    {
                        // The parser steps over the character that ended the digits, also the text's end.
                        if (atEnd())
                            refuse ("A character reference runs into the end of the text");
                        break;
                    }
                nextCharacter();
            }
            else if (byteAt() >= '0' && byteAt() <= '9')
            {
                for (int digits = 0;; nextCharacter())
                {
                    const auto b = byteAt();
                    if (b == 0)
                        return characterReference;
                    if (b == ';' || ++digits > 12)
                        break;
                }
                nextCharacter();
            }
            return characterReference;
        }

        const auto* semicolon = find (";");
        if (semicolon == nullptr)
        {
            outOfData = true;
            return {};
        }
        // The parser copies the name into a string of its own, which stands for the unknown entity, and appends it.
        const Entity entity { p, semicolon };
        spend (2 * (semicolon - p));
        p = semicolon + 1;
        return entity;
    }

    void readEntityElements (const Entity& entity, int depth)
    {
        auto* savedPosition = p;
        auto* savedEnd = end;
        const auto savedOutOfData = outOfData;

        p = entity.nameStart;
        end = entity.nameEnd;
        outOfData = false;
        while (readElement (depth + 1))
        {
        }

        p = savedPosition;
        end = savedEnd;
        outOfData = savedOutOfData;
    }

    // From the opening quote. The parser builds the value by appending to a string that grows only by what each
    // piece needs, so each piece after the first copies the value so far.
    void readQuotedValue()
    {
        const auto quote = (char) readNextChar();
        std::int64_t length = 0;
        while (! outOfData)
        {
            const auto b = byteAt();
            if (b == quote)
            {
                skip (1);
                return;
            }
            if (b == 0)
            {
                outOfData = true;
                return;
            }
            if (b == '&')
            {
                // An unknown entity appends its whole name, any other one character.
                const auto entity = readEntity();
                const auto appended = entity.nameStart != nullptr ? (std::int64_t) (entity.nameEnd - entity.nameStart)
                                                                  : (std::int64_t) entity.characterBytes;
                spend (length);
                length += appended;
                continue;
            }

            auto* start = p;
            while (p < end && *p != quote && *p != '&')
                ++p;
            spend ((p - start) + length);
            length += p - start;
        }
    }

    const char* p;
    const char* end;
    const std::int64_t budget;
    Counts& counts;
    bool asciiWhitespace[128] {};
    std::unordered_set<std::string_view> names;
    juce::String reason;
    bool outOfData = false, rootStarted = false, stopped = false;
};
} // namespace

juce::String findUnsafeStructure (const juce::String& text, Counts& counts)
{
    counts = {};
    return Walker (text, counts).walk();
}
} // namespace LayoutXmlScan
