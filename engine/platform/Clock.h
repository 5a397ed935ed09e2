#pragma once

namespace platform
{
// Where the engine reads the time. One source serves the whole process; tests install a manual one.
class ClockSource
{
public:
    virtual ~ClockSource();

    // Milliseconds on a monotonic scale with an arbitrary origin.
    virtual double nowMilliseconds() const = 0;
};

// The process's millisecond clock: the installed source, or a monotonic system clock when none is installed.
double nowMilliseconds();

// Installs source as the process's clock (nullptr restores the system clock). The caller keeps it alive until it
// is replaced. Returns the source installed before.
ClockSource* setClockSource (ClockSource* source);

// Whole seconds of the wall clock, used to seed the random generator.
unsigned int wallClockSeconds();
} // namespace platform
