#pragma once

#include <cstdint>

// The voices' interpolation kernels. Each reads the four frames around a fractional position, y0 at the whole
// frame and y1 one frame later, and returns the value at t (0 <= t < 1) past y0. Single precision throughout.
//   Interpolation::low:  linear between y0 and y1.
//   Interpolation::mid:  4-point cubic Hermite with Catmull-Rom tangents.
//   Interpolation::high: optimal 4-point, 3rd-order polynomial for 2x oversampled input.
// Any other kernel number reads with the high kernel.
float interpolate4 (float t, float yMinus1, float y0, float y1, float y2, std::int32_t kernel) noexcept;

float interpolateLinear (float t, float y0, float y1) noexcept;
float interpolateHermite (float t, float yMinus1, float y0, float y1, float y2) noexcept;
float interpolateOptimal2x (float t, float yMinus1, float y0, float y1, float y2) noexcept;
