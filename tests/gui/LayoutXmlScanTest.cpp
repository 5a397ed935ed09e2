/*
 * Tests LayoutXmlScan::findUnsafeStructure, the check that layout text passes before it is parsed.
 * One table pairs texts with whether they should be refused, covering parser hazards and harmless
 * look-alikes in comments, CDATA and values. Helpers build texts sized exactly at, and one step
 * beyond, each of the scan's limits. Those texts go through a BuiltSurface: text within a limit
 * must build, and text beyond it must give one format error and no controls. The last test parses
 * accepted texts with juce::parseXML and checks that the scan's counts agree with an XmlTally of
 * the tree.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/LayoutXmlScan.h"
#include "tests/support/XmlTally.h"
#include "tests/gui/PlayerLayoutFixture.h"

namespace
{
std::string repeated (const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The player and `depth` - 1 elements inside it, each in the one before.
std::string nestedTo (int depth)
{
    // For example, depth 3 gives "<player><a><a></a></a></player>".
    return "<player>" + repeated ("<a>", depth - 1) + repeated ("</a>", depth - 1) + "</player>";
}

// The player and `elements` - 1 empty elements inside it.
std::string withElements (int elements) { return "<player>" + repeated ("<a/>", elements - 1) + "</player>"; }

// `attributes` attributes: 64 to an element, of 64 names, then the rest on the last one.
std::string withAttributes (int attributes)
{
    // Names repeat as n0 to n63, so the attribute count grows while distinct names stay few. For
    // example, 130 attributes give elements holding 64, 64 and 2.
    std::string text = "<player>";
    for (int done = 0; done < attributes;)
    {
        text += "<a";
        for (int i = 0; i < 64 && done < attributes; ++i, ++done)
            text += " n" + std::to_string (i) + "=\"1\"";
        text += "/>";
    }
    return text + "</player>";
}

// The tag name and `names` - 1 different attribute names.
std::string withNames (int names)
{
    // The tag name counts as one name: withNames (3) gives player with n1 and n2.
    std::string text = "<player";
    for (int i = 1; i < names; ++i)
        text += " n" + std::to_string (i) + "=\"\"";
    return text + "/>";
}

// An end tag without its '>' inside `depth` open elements, followed by `tail` characters: the parser looks for the
// '>' through the whole tail once for every open element.
std::string truncatedEndTag (int depth, int tail)
{
    // For example, depth 2 and tail 3 give "<player><a></attt".
    return "<player>" + repeated ("<a>", depth - 1) + "</a" + std::string ((std::size_t) tail, 't');
}

// An empty result means nothing was refused; the counts are not looked at here.
bool isSafe (const std::string& text)
{
    LayoutXmlScan::Counts counts;
    return LayoutXmlScan::findUnsafeStructure (juce::String (text), counts).isEmpty();
}

} // namespace

TEST (LayoutXmlScan, RefusesWhatTheParserCannotTakeAndNothingElse)
{
    struct Case { const char* name; std::string text; bool safe; };
    const Case cases[] = {
        { "plain layout", "<player><knob/></player>", true },
        { "DOCTYPE with a looping entity", "<!DOCTYPE p [<!ENTITY b \"&b;\">]><player a=\"&b;\"/>", false },
        { "DOCTYPE in lower case", "<?xml version=\"1.0\"?><!doctype player><player/>", false },
        { "instructions before the root", "<?xml version=\"1.0\"?>\n<?style x?><player><knob/></player>", true },
        { "instruction inside the root", "<player><?x?>text</player>", false },
        { "instruction met while recovering from a bad tag", "<player><knob a b=\"<?x?>\"/>text</player>", false },
        { "'<?' in a comment", "<player><knob/><!-- <?x?> --><knob/></player>", true },
        { "'<?' in a CDATA section", "<player><knob/><![CDATA[ <?x?> ]]><knob/></player>", true },
        { "'<?' in a value", "<player><label 8=\"<?x?>\"/><knob/></player>", true },
        { "instruction after the root", "<player><knob/></player><?x?>", true },
        { "comments, CDATA and '>' in values",
          "<player>" + repeated ("<knob a=\"x>y\"/><!-- <a> --><![CDATA[<b>]]>", 1000) + "</player>", true },
        { "tags without their '>' are siblings", "<player>" + repeated ("<a <b ", 300), true },
        { "character reference cut off by the end", "<player>&#x", false },
        { "character reference in a value cut off by the end", "<player a=\"&#x12", false },
        { "complete character references", "<player a=\"&#x41;&#65;\">&#x42;</player>", true },
        // The parser copies the value built so far for every unknown entity it appends, whole name and all.
        { "unknown entities with long names in a value",
          "<player><label 8=\"" + repeated ("&" + std::string (2000, 'n') + ";", 400) + "\"/></player>", false },
        { "the same unknown entities in text", "<player>" + repeated ("&" + std::string (2000, 'n') + ";", 400) + "</player>", true },
        { "a few unknown entities in a value", "<player><label 8=\"" + repeated ("&name;", 40) + "\"/></player>", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isSafe (c.text), c.safe) << c.name;
}

TEST (LayoutXmlScan, EachLimitRefusesJustBeyondItAndTheLayoutStillBuildsWithinIt)
{
    using namespace LayoutXmlScan;
    struct Case { const char* name; std::string within, beyond; };
    // The re-reading cases differ in work rather than by one step: about 2 × 1000 characters are
    // scanned within the limit, against 200 × 40000 beyond it.
    const Case cases[] = {
        { "depth", nestedTo (maximumDepth), nestedTo (maximumDepth + 1) },
        { "elements", withElements (maximumElements), withElements (maximumElements + 1) },
        { "attributes", withAttributes (maximumAttributes), withAttributes (maximumAttributes + 1) },
        { "distinct names", withNames (maximumDistinctNames), withNames (maximumDistinctNames + 1) },
        { "re-reading", truncatedEndTag (2, 1000), truncatedEndTag (200, 40000) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BuiltSurface within (c.within);
        EXPECT_TRUE (within.errorTitles.isEmpty()) << within.errorTexts.joinIntoString ("; ");

        BuiltSurface beyond (c.beyond);
        // This is an ASSERT, so errorTitles[0] is read only when exactly one error exists.
        ASSERT_EQ (beyond.errorTitles.size(), 1);
        EXPECT_EQ (beyond.errorTitles[0], "Layout XML Format Error");
        // A refused layout builds no controls at all.
        EXPECT_EQ (beyond.numControls(), 0);
    }
}

TEST (LayoutXmlScan, ALayoutWithProcessingInstructionMarkupInCommentsAndCdataBuilds)
{
    BuiltSurface s ("<player><knob/><!-- <?x?> --><![CDATA[<?y?>]]><knob/></player>");
    EXPECT_TRUE (s.errorTitles.isEmpty());
    EXPECT_EQ (s.gui.getKnobs().size(), 2);
}

TEST (LayoutXmlScan, CountsWhatTheParserBuilds)
{
    // The texts include a stray '&', a duplicated attribute, spaces around '=', numeric tag names
    // and nesting 40 deep, so the counts are checked on unusual but accepted input.
    const std::string texts[] = {
        "<?xml version=\"1.0\"?><player width=\"10\"><knob 2=\"1\" 9=\"3\"/>text<label 8='a&amp;b'/></player>",
        "<player><images><1>3.AAAA</1><2 2x=\"1\">x</2></images><!-- c --><![CDATA[d]]><knob 1=\"1\"/></player>",
        "<player>&<knob a=\"1\"/>; &#32; <b/></player>",
        "<player a=\"1\" a=\"2\"><x  y = \"3\" /></player>",
        nestedTo (40),
    };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        LayoutXmlScan::Counts counts;
        // This is an ASSERT, so a text the scan refuses is never handed to the parser below.
        ASSERT_TRUE (LayoutXmlScan::findUnsafeStructure (juce::String (text), counts).isEmpty());

        // The same text is parsed directly, giving a tree whose tally is the reference for the
        // scan's counts.
        const auto root = juce::parseXML (juce::String (text));
        ASSERT_NE (root, nullptr);
        const XmlTally t (*root);
        EXPECT_EQ (t.attributes, counts.attributes);
        EXPECT_EQ (t.depth, counts.depth);
        EXPECT_EQ ((int) t.names.size(), counts.distinctNames);
        EXPECT_LE (t.elements, counts.elements);
        EXPECT_GE (t.elements + 1, counts.elements); // a text run of one entity may be only white space
    }
}
