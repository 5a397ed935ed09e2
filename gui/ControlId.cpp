/*
 * Turns a var id into a whole number when it stands for one, so that numeric and text ids compare
 * alike. Ints are taken as they are. Int64 and double values count only when whole and inside the
 * int range. Strings count only when they are the exact decimal text of an int. isText and
 * controllerNumber are both built on number.
 */
#include "gui/ControlId.h"

#include <cmath>
#include <limits>

namespace ControlId
{
    std::optional<int> number (const juce::var& id)
    {
        if (id.isInt())
            return static_cast<int> (id);

        if (id.isInt64() || id.isDouble())
        {
            const auto value = static_cast<double> (id);
            // For example 2.0 gives 2, while 2.5, infinity and 1e10 give nothing.
            if (std::isfinite (value) && value == std::floor (value)
                && value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
                return static_cast<int> (value);
            return std::nullopt;
        }

        if (id.isString())
        {
            // A text equals a number only when it is that number's decimal text.
            const auto text = id.toString();
            const int value = text.getIntValue();
            // "01" parses to 1, but String (1) is "1", which differs from "01", so "01" stays a
            // text id.
            if (text.isNotEmpty() && juce::String (value) == text)
                return value;
        }

        return std::nullopt;
    }

    bool isText (const juce::var& id)
    {
        return id.isString() && ! number (id).has_value();
    }

    std::optional<int> controllerNumber (const juce::var& id)
    {
        // Id 264 gives controller 64; ids 328 and above, or below 200, give nothing.
        if (const auto n = number (id); n.has_value() && *n >= firstController && *n <= lastController)
            return *n - firstController;
        return std::nullopt;
    }
}
