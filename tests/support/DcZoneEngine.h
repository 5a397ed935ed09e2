#pragma once

#include <string>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"

class ZGroup;
class ZVoice;
class ZZone;

// A zone whose samples all hold one 16-bit level, over a key and velocity range.
struct ZoneSpec
{
    int level;
    int keyLow = 0, keyHigh = 127;
    int velocityLow = 0, velocityHigh = 127;
    int playMode = PlayMode::loop;
    int exclusiveGroup = 0;
};

// An engine in memory mode at 44.1 kHz with unity velocity, no groups and a pool of 8 voices, under a manual clock.
// Its zones hold constant levels, play at their recorded pitch and loop, so every voice outputs its zone's level
// exactly (times the engine's gains) and sounds until it is released.
class DcZoneEngine
{
public:
    DcZoneEngine();

    void setPolyphony (int voices);
    // A group with the trigger mode, already active.
    ZGroup* addGroup (std::int32_t mode = TriggerMode::always);
    ZZone* addZone (ZGroup* group, const ZoneSpec& spec);

    // Queues a message whose status byte holds type and channel.
    void push (int status, int data1, int data2, std::int32_t offset = 0);
    std::vector<std::vector<float>> render (int frames, int channels = 2);

    // The zones of the voices that sound and are not releasing, in pool order.
    std::vector<const ZZone*> soundingZones() const;
    const ZVoice* voicePlaying (const ZZone* zone) const;

    static float level (int value) { return static_cast<float> (value) / 32768.0f; }

    ManualClock clock { 1000.0 };
    TempDir dir;
    ZInstrument engine;

private:
    int files = 0;
};
