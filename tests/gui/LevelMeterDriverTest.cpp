/*
 * Tests the shared RLevelMeterDriver. It lowers every registered meter by 1 dB each time its timer
 * callback runs, and each meter comes to rest one step below its floor. The driver also registers
 * meters as they are built and drops them as they are destroyed. The tests call timerCallback
 * directly rather than waiting on the timer. The MeterFall cases build a meter, optionally let it
 * sink to its floor and raise it, tick a set number of times and check the level. The other tests
 * check the painted bar, the timer's life and what happens when the driver goes before a meter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "gui/RLevelMeter.h"
#include "gui/RLevelMeterDriver.h"
#include "gui/RVUMeter.h"
#include "tests/gui/WidgetTestImages.h"

using namespace WidgetTestImages;

namespace
{
    // A solid image taller than wide, so the meter is vertical with the default -30 dB floor that
    // LevelMeterTest checks.
    juce::Image meterImage()
    {
        return makeSolid (10, 30, juce::Colours::green);
    }

    // Each call is one fall step for every meter registered with the driver, at once and on this
    // thread.
    void tick (int times)
    {
        for (int i = 0; i < times; ++i)
            RLevelMeterDriver::getInstance()->timerCallback();
    }

    // One fall scenario: make builds a fresh meter at 0 dB, ticks counts the driver ticks after
    // any raise, and expectedLevel is the level they must leave.
    struct FallCase
    {
        const char* name;
        std::function<std::unique_ptr<RLevelMeter>()> make;
        float raiseTo; // applied after the meter has fallen to its floor; NAN for none
        int ticks;
        float expectedLevel;

        // Lets gtest print a case by its name rather than as raw bytes.
        friend void PrintTo (const FallCase& c, std::ostream* os) { *os << c.name; }
    };

    class MeterFall : public ::testing::TestWithParam<FallCase> {};

    std::unique_ptr<RLevelMeter> levelMeter() { return std::make_unique<RLevelMeter> (meterImage()); }
    std::unique_ptr<RLevelMeter> vuMeter()    { return std::make_unique<RVUMeter> (makeFilmstrip (10, 100, 10, true)); }
}

// Example raisedFallsAgain: 30 ticks take the -30 dB floor's meter down, setLevel raises it to
// -10, and 3 more ticks give -13.
TEST_P (MeterFall, DriverLowersOneDecibelPerTickUntilBelowTheFloor)
{
    const auto& c = GetParam();
    auto meter = c.make();

    // NAN marks "no raise"; isnan is needed because NAN never compares equal to anything.
    if (! std::isnan (c.raiseTo))
    {
        // Ticks once per dB of floor depth (30 for -30 dB), so the meter stands on its floor
        // before being raised.
        tick (-(int) meter->getMinDb());
        meter->setLevel (c.raiseTo);
    }

    tick (c.ticks);
    EXPECT_FLOAT_EQ (meter->getLevel(), c.expectedLevel);
}

// Against a -30 dB floor, 30 ticks land on it exactly and the 31st still falls, to -31, because a
// level at the floor falls once more; then it rests. halfStepRestsBelow shows the stop follows the
// comparison, not a tick count: -29.5 drops to -30.5, below the floor, and stays there for the
// other four ticks.
INSTANTIATE_TEST_SUITE_P (Meters, MeterFall, ::testing::Values (
    FallCase { "oneTick",            levelMeter, NAN, 1, -1.0f },
    FallCase { "reachesTheFloor",    levelMeter, NAN, 30, -30.0f },
    FallCase { "fallsOnceMoreThere", levelMeter, NAN, 31, -31.0f },
    FallCase { "thenRests",          levelMeter, NAN, 40, -31.0f },
    FallCase { "halfStepRestsBelow", levelMeter, -29.5f, 5, -30.5f },
    FallCase { "raisedFallsAgain",   levelMeter, -10.0f, 3, -13.0f },
    FallCase { "vuRestsAtItsFloor",  vuMeter, NAN, 30, -21.0f }),
    CaseName());

// 28 ticks leave -28 dB, a sliver of bar, so column 5 (the middle of the 10-wide meter) still has
// a covered run. Two more ticks land exactly on the floor and the bar paints nothing.
TEST (LevelMeterDriver, BarIsEmptyOnceTheLevelReachesTheFloor)
{
    RLevelMeter meter (meterImage());

    tick (28);
    EXPECT_GT (coveredRun (paint (meter), true, 5).length, 0);

    tick (2);
    EXPECT_EQ (meter.getLevel(), meter.getMinDb());
    EXPECT_EQ (coveredRun (paint (meter), true, 5).length, 0);
}

// The same instance serves both meters. The 50 ms timer runs only while at least one meter is
// registered, and the third meter restarts it on that instance.
TEST (LevelMeterDriver, OneSharedDriverRunsWhileAnyMeterExists)
{
    auto first = std::make_unique<RLevelMeter> (meterImage());
    auto* driver = RLevelMeterDriver::getInstance();
    auto second = std::make_unique<RVUMeter> (makeFilmstrip (10, 100, 10, true));

    EXPECT_EQ (RLevelMeterDriver::getInstance(), driver);
    EXPECT_TRUE (driver->contains (first.get()));
    EXPECT_TRUE (driver->contains (second.get()));
    EXPECT_EQ (driver->getNumMeters(), 2);
    EXPECT_TRUE (driver->isTimerRunning());
    EXPECT_EQ (driver->getTimerInterval(), 50);

    // One tick lowers every meter.
    driver->timerCallback();
    EXPECT_EQ (first->getLevel(), -1.0f);
    EXPECT_EQ (second->getLevel(), -1.0f);

    first.reset();
    EXPECT_EQ (driver->getNumMeters(), 1);
    EXPECT_TRUE (driver->isTimerRunning());

    second.reset();
    EXPECT_EQ (driver->getNumMeters(), 0);
    EXPECT_FALSE (driver->isTimerRunning());

    RLevelMeter third (meterImage());
    EXPECT_EQ (RLevelMeterDriver::getInstance(), driver);
    EXPECT_TRUE (driver->isTimerRunning());
}

// After the driver is deleted, destroying a meter that registered with it must not bring up a new
// driver. The following meter does build one and starts its timer.
TEST (LevelMeterDriver, MeterOutlivingTheDriverCreatesNoNewOne)
{
    auto meter = std::make_unique<RLevelMeter> (meterImage());
    delete RLevelMeterDriver::getInstance();
    ASSERT_EQ (RLevelMeterDriver::getInstanceWithoutCreating(), nullptr);

    meter.reset();
    EXPECT_EQ (RLevelMeterDriver::getInstanceWithoutCreating(), nullptr);

    // The next meter builds a new driver and starts it.
    RLevelMeter next (meterImage());
    ASSERT_NE (RLevelMeterDriver::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (RLevelMeterDriver::getInstance()->contains (&next));
    EXPECT_TRUE (RLevelMeterDriver::getInstance()->isTimerRunning());
}
