/*
 * Maps a control's group mask text to engine groups. lowBits reduces the decimal text to the bits
 * that can name a group, resolve picks the groups those bits select and falls back to the current
 * group, and first takes the head of that list. selectOnlyGroup makes one group the only active
 * and selected one.
 */
#include "gui/GroupTargets.h"

#include "engine/ZInstrument.h"

namespace GroupTargets
{
    juce::BigInteger lowBits (const juce::String& mask, int numBits)
    {
        juce::BigInteger value;
        if (numBits <= 0)
            return value;

        const juce::BigInteger ten (10);
        for (auto p = mask.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (c < '0' || c > '9')
                continue;

            // Trimming to the low bits after each digit is exact, because the low bits of value *
            // 10 + digit depend only on the low bits of value. With numBits 2, "13" goes 1, then
            // 13 = 0b1101, which is trimmed to 0b01.
            value *= ten;
            value += static_cast<int> (c - '0');
            const int highest = value.getHighestBit();
            if (highest >= numBits)
                value.setRange (numBits, highest - numBits + 1, false);
        }
        return value;
    }

    juce::Array<ZGroup*> resolve (const ZInstrument& engine, const juce::String& mask)
    {
        juce::Array<ZGroup*> groups;
        const int count = engine.getNumGroups();

        if (mask.isNotEmpty() && count > 0)
        {
            const auto bits = lowBits (mask, count);
            for (int i = 0; i < count; ++i)
                if (bits[i])
                    if (auto* group = engine.getGroup (i))
                        groups.add (group);
        }

        // Falls back when no bit selects an existing group, including for an empty mask.
        if (groups.isEmpty())
            if (auto* current = engine.getCurrentGroup())
                groups.add (current);

        return groups;
    }

    ZGroup* first (const ZInstrument& engine, const juce::String& mask)
    {
        const auto groups = resolve (engine, mask);
        return groups.isEmpty() ? nullptr : groups.getFirst();
    }

    void selectOnlyGroup (ZInstrument& engine, int index)
    {
        if (index < 0 || index >= engine.getNumGroups())
            return;

        auto* group = engine.getGroup (index);
        if (group == nullptr)
            return;

        // Deactivates everything first, so only this group stays active.
        engine.deactivateAllGroups();
        engine.activateGroup (group);
        engine.selectGroup (index);
    }
}
