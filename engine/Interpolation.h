#pragma once

#include <cstdint>

// The voices' interpolation kernels. Each reads the four frames around a fractional position, y0 at the whole
// frame and y1 one frame later, and returns the value at t (0 <= t < 1) past y0. Single precision throughout.
//   Interpolation::low:  linear between y0 and y1.
//   Interpolation::mid:  4-point cubic Hermite with Catmull-Rom tangents.
//   Interpolation::high: optimal 4-point, 3rd-order polynomial for 2x oversampled input.
// Any other kernel number reads with the high kernel.
float interpolate4 (float t, float yMinus1, float y0, float y1, float y2, std::int32_t kernel) noexcept;


// Inline, so that voice loops can take a kernel in their body.
inline float interpolateLinear (float t, float y0, float y1) noexcept
{
    return y0 + (y1 - y0) * t;
}

inline float interpolateHermite (float t, float yMinus1, float y0, float y1, float y2) noexcept
{
    const float c1 = (y1 - yMinus1) * 0.5f;
    const float c2 = (2.0f * y1 + yMinus1) - (5.0f * y0 + y2) * 0.5f;
    const float c3 = (3.0f * (y0 - y1) - yMinus1 + y2) * 0.5f;
    return ((c3 * t + c2) * t + c1) * t + y0;
}

inline float interpolateOptimal2x (float t, float yMinus1, float y0, float y1, float y2) noexcept
{
    const float z = t - 0.5f;
    const float even1 = y0 + y1;
    const float odd1 = y1 - y0;
    const float even2 = yMinus1 + y2;
    const float odd2 = y2 - yMinus1;
    const float c0 = even1 * 0.45868972f + even2 * 0.04131402f;
    const float c1 = odd1 * 0.48068026f + odd2 * 0.17577925f;
    const float c2 = even2 * 0.24614027f - even1 * 0.246185f;
    const float c3 = odd2 * 0.10174986f - odd1 * 0.36030924f;
    return ((c3 * z + c2) * z + c1) * z + c0;
}
