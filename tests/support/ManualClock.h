#pragma once

#include <atomic>

#include "engine/platform/Clock.h"

// A clock that moves only when the test says so. While it lives it is the process's clock; the system clock (or
// whatever was installed before) returns when it is destroyed.
class ManualClock : public platform::ClockSource
{
public:
    explicit ManualClock (double startMilliseconds = 1000.0);
    ~ManualClock() override;

    ManualClock (const ManualClock&) = delete;
    ManualClock& operator= (const ManualClock&) = delete;

    double nowMilliseconds() const override { return now.load(); }
    void set (double milliseconds) { now.store (milliseconds); }
    void advance (double milliseconds) { now.store (now.load() + milliseconds); }

private:
    std::atomic<double> now;
    platform::ClockSource* previous;
};
