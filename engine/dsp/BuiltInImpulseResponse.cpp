/*
 * Builds at compile time a float table of the built-in impulse response, scaling each stored
 * integer step by gridStep, and hands out a pointer to it.
 */
#include "engine/dsp/BuiltInImpulseResponse.h"

#include <array>
#include <cstdint>

namespace
{
constexpr std::int16_t steps[] = {
#include "resources/BuiltInImpulseResponse.inc"
};

static_assert (std::size (steps) == BuiltInImpulseResponse::length);

constexpr std::array<float, BuiltInImpulseResponse::length> samples = []
{
    std::array<float, BuiltInImpulseResponse::length> s {};
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float> (steps[i]) * BuiltInImpulseResponse::gridStep;
    return s;
}();
}

const float* BuiltInImpulseResponse::data() noexcept
{
    return samples.data();
}
