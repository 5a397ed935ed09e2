/*
 * Pins the behaviour of LinearRamp. It moves toward a target by 0.01 per step, and each value is
 * the origin plus a whole number of steps, rounded once. It snaps onto the target on the final
 * frame and restarts from its present value when the target changes. It ignores targets that are
 * not finite. framesToLand counts the steps that report movement.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/LinearRamp.h"

namespace
{
// Runs the ramp until it stops moving; returns the frame (counting from 1) on which it landed.
int framesToLand (LinearRamp& ramp, float target)
{
    // The final call, which reports no movement, is not counted.
    int frames = 0;
    while (ramp.step (target))
        ++frames;
    return frames;
}
} // namespace

TEST (LinearRamp, LandsExactlyAfterTheWholeNumberOfSteps)
{
    struct Case { float from; float to; int frames; };
    // From 1 to 0.001 is 99.9 steps: 99 whole steps leave 0.009 and the 100th frame snaps. From 1
    // to 1.1224620 is 12.2 steps, so 13 frames.
    const Case cases[] = {
        { 1.0f, 2.0f, 100 },      // exactly 100 steps of 0.01
        { 0.0f, 1.0f, 100 },
        { 1.0f, 0.0f, 100 },
        { 1.0f, 0.001f, 100 },    // 99.9 steps: the 100th frame snaps
        { 1.0f, 1.005f, 1 },      // less than one step: one frame
        { 1.0f, 1.015f, 2 },
        { 1.0f, 1.1224620f, 13 },
        { 0.5f, 0.5f, 0 },        // already there: nothing moves
        { -1.0f, 1.0f, 200 },
    };
    for (const auto& c : cases)
    {
        LinearRamp ramp (c.from);
        EXPECT_EQ (framesToLand (ramp, c.to), c.frames) << c.from << " -> " << c.to;
        EXPECT_EQ (ramp.getValue(), c.to);
    }
}

TEST (LinearRamp, IntermediateFramesAreOriginPlusWholeSteps)
{
    LinearRamp ramp (1.0f);
    for (int k = 1; k < 100; ++k)
    {
        ASSERT_TRUE (ramp.step (2.0f));
        // The expected value is formed in double and rounded once, so repeated float addition in
        // the ramp would fail here.
        EXPECT_EQ (ramp.getValue(), static_cast<float> (1.0 + 0.01 * k)) << k;
    }
    EXPECT_TRUE (ramp.step (2.0f));
    EXPECT_EQ (ramp.getValue(), 2.0f);
    EXPECT_FALSE (ramp.step (2.0f));

    LinearRamp down (1.0f);
    for (int k = 1; k <= 50; ++k)
        down.step (0.0f);
    EXPECT_EQ (down.getValue(), static_cast<float> (1.0 - 0.5));
}

TEST (LinearRamp, ANewTargetRestartsFromThePresentValue)
{
    LinearRamp ramp (0.0f);
    for (int k = 0; k < 30; ++k)
        ramp.step (1.0f);
    const float reached = ramp.getValue();
    EXPECT_EQ (reached, static_cast<float> (0.3));

    // After 30 steps the value is 0.3; one step back gives 0.29, which leaves 29 steps.
    ASSERT_TRUE (ramp.step (0.0f)); // turns around
    EXPECT_EQ (ramp.getValue(), static_cast<float> (static_cast<double> (reached) - 0.01));
    EXPECT_EQ (framesToLand (ramp, 0.0f), 29);
    EXPECT_EQ (ramp.getValue(), 0.0f);
}

TEST (LinearRamp, ATargetThatIsNotFiniteLeavesTheValue)
{
    const float targets[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    for (float target : targets)
    {
        LinearRamp ramp (0.7f);
        for (int k = 0; k < 10; ++k)
            EXPECT_FALSE (ramp.step (target));
        EXPECT_EQ (ramp.getValue(), 0.7f);
    }
}

TEST (LinearRamp, AHugeTargetMovesByOneStepPerFrame)
{
    LinearRamp ramp (1.0f);
    for (int k = 0; k < 1000; ++k)
        ASSERT_TRUE (ramp.step (3.0e38f));
    EXPECT_EQ (ramp.getValue(), static_cast<float> (1.0 + 0.01 * 1000));

    // setValue jumps straight to the value, and a target equal to it reports no movement.
    ramp.setValue (0.25f);
    EXPECT_EQ (ramp.getValue(), 0.25f);
    EXPECT_FALSE (ramp.step (0.25f));
}
