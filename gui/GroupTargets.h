#pragma once

#include <juce_core/juce_core.h>

class ZGroup;
class ZInstrument;

// The groups a control acts on, from its group mask (property "9"): a decimal integer of any length whose bit i
// selects the group at index i. Characters other than digits are skipped and a sign is ignored, as
// juce::BigInteger::parseString reads base 10.
namespace GroupTargets
{
    // The groups whose bits the mask sets, in list order; when it selects none (no mask, 0, or bits only at or
    // beyond the group count) the current group; with no current group nothing.
    juce::Array<ZGroup*> resolve (const ZInstrument& engine, const juce::String& mask);

    // The first group resolve gives, or null.
    ZGroup* first (const ZInstrument& engine, const juce::String& mask);

    // The low `numBits` bits of the mask's value. Reads the text once, keeping only those bits, so a very long
    // mask costs time in proportion to its length.
    juce::BigInteger lowBits (const juce::String& mask, int numBits);

    // Makes the group at index the only active group and the current one; nothing for an index outside the list.
    void selectOnlyGroup (ZInstrument& engine, int index);
}
