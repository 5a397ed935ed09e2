#pragma once

#include <optional>

#include <juce_core/juce_core.h>

// Web addresses that an instrument's layout names (its "website" and the text ids of link buttons). Only an
// absolute http or https address with a host, in printable ASCII without blanks, quotes or characters that a
// command line or shell would treat specially, is ever opened.
namespace WebLink
{
    std::optional<juce::URL> parse (const juce::String& text);
}
