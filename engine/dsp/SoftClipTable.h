#pragma once

#include <array>
#include <cstddef>

// The static curve of two anti-parallel diodes (thermal voltage 26 mV) behind a series resistance: entry i holds
// the v that solves v + 0.02·sinh (v / 0.026) = (i − 5000) / 1000, rounded to single precision, for inputs from −5
// to +5 in steps of 0.001. Built once, on first use; exactly odd (entry 5000 is +0).
class SoftClipTable
{
public:
    static constexpr std::size_t size = 10001;
    static constexpr int centre = 5000;
    static constexpr double inputStep = 0.001;

    static const std::array<float, size>& get();

    // The solution of the curve's equation for any input x, in double precision.
    static double solve (double x) noexcept;
};
