#pragma once

#include <cstdint>

// A value that moves toward its target by 0.01 per frame and lands on the target exactly.
//
// When a new target appears, the ramp counts the frames it needs: ceil(|target - value| / 0.01), with a
// difference within 1/1000 of a step of a whole number of steps taken as that number (so the float rounding of 0.3
// or 0.001 does not add a frame). Frame k of the ramp then holds
// origin +- 0.01 * k, computed in double from the origin and rounded to float (so no error accumulates), and the
// last frame holds the target itself. A ramp from 1 to 2 therefore takes exactly 100 frames, and a difference
// below one step is covered in a single frame. A target that is not finite leaves the value where it is.
class LinearRamp
{
public:
    static constexpr double stepSize = 0.01;

    explicit LinearRamp (float initialValue = 0.0f) noexcept;

    // Advances one frame toward target. Returns false when the value already equals the target (or the target is
    // not finite) and nothing moved, true when it moved (including the frame that lands on the target).
    bool step (float target) noexcept;

    float getValue() const noexcept { return value; }

    // Jumps to a value at once, abandoning any ramp in progress.
    void setValue (float newValue) noexcept;

private:
    float value;
    float plannedTarget;
    double origin = 0.0;
    double direction = 0.0;
    std::int64_t stepsDone = 0;
    std::int64_t stepsPlanned = 0;
};
