#pragma once

#include <cstddef>
#include <optional>

#include <juce_core/juce_core.h>

// A control's id (its property "2") as the editor compares it: an integer, or a text such as a web address.
// The integer 1 and the text "1" are the same id; "01", "1.5" or "399.5" are texts.
namespace ControlId
{
    inline constexpr int firstController = 200;
    inline constexpr int lastController = 327;

    // The id as a whole number, or nothing for a text id, a missing id and numbers outside the int range.
    std::optional<int> number (const juce::var& id);

    // A text id that is no number (a web link on a button).
    bool isText (const juce::var& id);

    // The MIDI controller (0 to 127) of a knob or fader id 200 to 327, or nothing. Ids 328 to 399 name no
    // controller: they send nothing and show 0.
    std::optional<int> controllerNumber (const juce::var& id);

    // The row of a table whose rows carry an int member `id` that matches the control id, or null.
    template <typename Row, std::size_t size>
    const Row* findRow (const Row (&rows)[size], const juce::var& id)
    {
        const auto n = number (id);
        if (! n.has_value())
            return nullptr;
        for (const auto& row : rows)
            if (row.id == *n)
                return &row;
        return nullptr;
    }
}
