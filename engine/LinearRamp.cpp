/*
 * Implements the fixed-step ramp. step plans a new ramp whenever the target changes or the current
 * plan is used up, then computes each frame from the stored origin.
 */
#include "engine/LinearRamp.h"

#include <cmath>

namespace
{
constexpr double wholeStepTolerance = 1.0e-3; // of a step: float rounding of the two ends
constexpr double maximumSteps = 9007199254740992.0; // 2^53: frames beyond any session's length
} // namespace

LinearRamp::LinearRamp (float initialValue) noexcept
    : value (initialValue), plannedTarget (initialValue)
{
}

void LinearRamp::setValue (float newValue) noexcept
{
    value = newValue;
    plannedTarget = newValue;
    stepsDone = stepsPlanned = 0;
}

bool LinearRamp::step (float target) noexcept
{
    if (! std::isfinite (target) || value == target)
        return false;

    // A target that changes mid-ramp replans from the current value. So does a used-up plan, for
    // example after setValue zeroes both counters.
    if (target != plannedTarget || stepsDone >= stepsPlanned)
    {
        const double distance = static_cast<double> (target) - static_cast<double> (value);
        // Example: value 1 and target 2 give about 100 steps. Subtracting 0.001 before ceil keeps
        // a rounding error just above 100 from making it 101.
        const double steps = std::ceil (std::fabs (distance) / stepSize - wholeStepTolerance);
        origin = value;
        direction = distance > 0.0 ? 1.0 : -1.0;
        plannedTarget = target;
        stepsDone = 0;
        // At least one frame, so a gap below 0.01 lands at once. At most 2^53, so a huge float
        // distance still fits the int64 cast.
        stepsPlanned = static_cast<std::int64_t> (std::fmin (std::fmax (steps, 1.0), maximumSteps));
    }

    ++stepsDone;
    value = stepsDone >= stepsPlanned
                ? target
                : static_cast<float> (origin + direction * stepSize * static_cast<double> (stepsDone));
    return true;
}
