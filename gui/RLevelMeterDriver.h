#pragma once

#include <juce_events/juce_events.h>

class RLevelMeter;

// The one object of the process that lowers every level meter by 1 dB every 50 ms while any meter exists. The first
// meter creates it; JUCE deletes it at shutdown. Message thread only; the list takes its lock for each access.
class RLevelMeterDriver : public juce::Timer,
                          public juce::DeletedAtShutdown
{
public:
    static constexpr int tickMilliseconds = 50;

    ~RLevelMeterDriver() override;

    // The one driver, created on the first call.
    static RLevelMeterDriver* getInstance();
    // The driver when one exists, else null; never creates one.
    static RLevelMeterDriver* getInstanceWithoutCreating() noexcept;

    // Starts the timer when the list was empty, then appends m.
    void addMeter (RLevelMeter* m);
    // Removes every occurrence of m; stops the timer when the list becomes empty.
    void removeMeter (RLevelMeter* m);

    int getNumMeters() const;
    bool contains (const RLevelMeter* m) const;

    // One tick: every meter not below its floor falls by 1 dB.
    void timerCallback() override;

private:
    RLevelMeterDriver() = default;

    juce::Array<RLevelMeter*, juce::CriticalSection> meters;

    JUCE_DECLARE_NON_COPYABLE (RLevelMeterDriver)
};
