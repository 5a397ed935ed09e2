/*
 * Checks how releaseTriggerVelocity scales the recorded note-on velocity by the share of the decay
 * time not yet held, truncated to an integer. 127 stands in for a recorded 0, zero or negative
 * decay times keep the velocity unchanged, negative hold times count as no time held, and a NaN
 * hold gives 0.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/ReleaseTrigger.h"

TEST (ReleaseTrigger, VelocityFallsOverTheDecayTime)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { int recorded; double heldMs; float decayMs; int velocity; };
    const Case cases[] = {
        { 100, 250.0, 1000.0f, 75 },     // trunc (0.75 * 100)
        { 100, 0.0, 1000.0f, 100 },
        { 100, 999.0, 1000.0f, 0 },      // trunc (0.1)
        { 100, 1000.0, 1000.0f, 0 },
        { 100, 5000.0, 1000.0f, 0 },
        { 0, 250.0, 1000.0f, 95 },       // nothing recorded: 127
        { 0, 250.0, 0.0f, 127 },
        { 90, 1.0e9, 0.0f, 90 },         // no decay: the recorded velocity however long
        { 90, 250.0, -5.0f, 90 },
        { 100, -300.0, 1000.0f, 100 },   // a clock that went back
        { 100, nan, 1000.0f, 0 },
        { 127, 1.0, 3.0f, 84 },          // trunc (2/3 * 127)
    };
    for (const auto& c : cases)
        EXPECT_EQ (releaseTriggerVelocity (c.recorded, c.heldMs, c.decayMs), c.velocity)
            << c.recorded << " held " << c.heldMs << " of " << c.decayMs;
}
