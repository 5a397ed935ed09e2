#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingDelegate.h"

namespace
{
void render (ZInstrument& engine, int frames)
{
    std::vector<float> left (static_cast<std::size_t> (frames)), right (left);
    float* channels[] = { left.data(), right.data() };
    engine.renderBlock (channels, 2, frames);
}

float ratioOfCents (int cents) { return std::pow (2.0f, static_cast<float> (cents) / 1200.0f); }

// The ratio the pitch ramp holds after `frames` steps up from 1 toward a target it has not reached yet.
float rampedRatio (int frames) { return static_cast<float> (1.0 + 0.01 * frames); }

class Events : public ::testing::Test
{
protected:
    Events() { engine.setDelegate (&delegate); }

    // Widens the bend range to 12 semitones, so a full bend ramps for about 100 frames.
    void widenBendRange()
    {
        engine.pushMidi (0xB0, 0, 6, 12, 0);
        render (engine, 1);
        ASSERT_EQ (engine.getPitchBendRange(), 12);
    }

    // Centres the bend and lets the ratio settle at 1.
    void centre()
    {
        engine.pushMidi (0xE0, 0, 0, 64, 0);
        render (engine, 400);
        ASSERT_EQ (engine.getPitchRatio(), 1.0f);
    }

    void pushFullBend (std::int32_t offset) { engine.pushMidi (0xE0, 0, 127, 127, offset); }

    ManualClock clock { 5000.0 };
    ZInstrument engine;
    RecordingDelegate delegate;
};
} // namespace

TEST_F (Events, ActAtTheirOffsetAndLateOnesOnTheLastFrame)
{
    widenBendRange();
    struct Case { std::int32_t offset; int blockSize; int framesRamped; };
    const Case cases[] = {
        { 0, 64, 64 }, { 5, 64, 59 }, { 63, 64, 1 }, { 64, 64, 1 }, { 1000, 64, 1 },
        { -7, 64, 1 },   // a negative offset other than -1 counts as a huge unsigned one
        { 0, 1, 1 }, { 3, 1, 1 },
    };
    for (const auto& c : cases)
    {
        centre();
        pushFullBend (c.offset);
        render (engine, c.blockSize);
        EXPECT_EQ (engine.getPitchRatio(), rampedRatio (c.framesRamped)) << "offset " << c.offset << " in " << c.blockSize;
    }
}

TEST_F (Events, EditorEventsKeepTheirDistanceFromTheBlockStart)
{
    widenBendRange();
    struct Case { float sampleRate; double elapsedMs; int blockSize; int framesRamped; };
    const Case cases[] = {
        { 48000.0f, 3.0, 200, 200 - 144 },   // 3 ms at 48 kHz: frame 144
        { 48000.0f, 30.0, 512, 1 },          // beyond the block: its last frame
        { 44100.0f, 1.0, 64, 64 - 44 },      // trunc (44.1)
        { 44100.0f, 0.0, 64, 64 },
        { 44100.0f, -5.0, 64, 64 },          // a clock that went back: the block's start
    };
    for (const auto& c : cases)
    {
        engine.setSampleRate (c.sampleRate);
        centre();                            // this block takes its events at the clock's present time
        clock.advance (c.elapsedMs);
        pushFullBend (-1);
        render (engine, c.blockSize);
        EXPECT_EQ (engine.getPitchRatio(), rampedRatio (c.framesRamped)) << c.elapsedMs << " ms at " << c.sampleRate;
        clock.advance (10.0);
    }
}

TEST_F (Events, DispatchKeepsQueueOrderSoALaterOffsetHoldsBackTheRest)
{
    // A Program group for program 5. Queued: the program change at frame 10, then a note at frame 2. In queue order
    // the note waits for the program change and re-runs the rules with program 5 stored, so the group ends active.
    engine.deactivateAllGroups();
    ZGroup* group = engine.getGroup (0);
    group->settings.triggerMode = TriggerMode::program;
    group->settings.triggerProgram = 5;

    engine.pushMidi (0xC0, 0, 5, 0, 10);
    engine.pushMidi (0x90, 0, 60, 100, 2);
    render (engine, 32);
    EXPECT_EQ (engine.getProgramNumber(), 5);
    EXPECT_TRUE (engine.isGroupActive (group));
}

TEST_F (Events, PitchBendSetsTheTargetThroughTheBendRange)
{
    struct Case { int lsb; int msb; int range; int cents; };
    const Case cases[] = {
        { 0, 64, 2, 0 },          // 8192: exactly no bend
        { 127, 127, 2, 199 },     // 16383: 1.99976 semitones, truncated to 199 cents
        { 0, 0, 2, -200 },
        { 0, 96, 2, 100 },        // 12288: half way up
        { 0, 0, 12, -1200 },
    };
    for (const auto& c : cases)
    {
        engine.pushMidi (0xB0, 0, 6, c.range, 0);
        engine.pushMidi (0xE0, 0, c.lsb, c.msb, 0);
        render (engine, 1000);
        EXPECT_EQ (engine.getPitchRatio(), ratioOfCents (c.cents)) << c.msb * 128 + c.lsb << " range " << c.range;
    }

    engine.pushMidi (0xB0, 0, 6, 0, 0); // a range of 0 changes nothing
    render (engine, 1);
    EXPECT_EQ (engine.getPitchBendRange(), 12);
}

TEST_F (Events, ControllersWriteTheirSettings)
{
    using Read = std::function<float (ZInstrument&)>;
    const Read gainDb = [] (ZInstrument& e) { return e.settings.gainDb.load(); };
    const Read pan = [] (ZInstrument& e) { return e.settings.pan.load(); };
    const Read cutoff = [] (ZInstrument& e) { return e.settings.filterCutoff.load(); };
    const Read reverbSend = [] (ZInstrument& e) { return e.settings.reverbSend.load(); };
    const Read lfoDepth = [] (ZInstrument& e) { return e.settings.lfoDepth.load(); };
    const Read release = [] (ZInstrument& e) { return e.getGroup (0)->settings.release.load(); };
    const Read attack = [] (ZInstrument& e) { return e.getGroup (0)->settings.attack.load(); };
    const Read decay = [] (ZInstrument& e) { return e.getGroup (0)->settings.decay.load(); };
    const Read sustain = [] (ZInstrument& e) { return e.getGroup (0)->settings.sustain.load(); };
    const Read secondGroupRelease = [] (ZInstrument& e) { return e.getGroup (1)->settings.release.load(); };

    struct Case { int controller; int value; Read read; float expected; bool notifies; };
    const Case cases[] = {
        { 7, 127, gainDb, 0.0f, true },
        { 7, 0, gainDb, -60.0f, true },
        { 7, 64, gainDb, 63.0f / 127.0f * -60.0f, true },
        { 8, 0, pan, -1.0f, true },
        { 10, 127, pan, 0.984375f, true },
        { 10, 64, pan, 0.0f, true },
        { 74, 127, cutoff, 1.0f, true },
        { 74, 0, cutoff, 0.0f, true },
        { 74, 64, cutoff, static_cast<float> (std::pow (64.0 / 127.0, 5.0)), true },
        { 91, 127, reverbSend, 1.0f, true },
        { 91, 1, reverbSend, static_cast<float> (1.0 / 127.0), true },
        { 1, 127, lfoDepth, 1.0f, false },
        { 1, 32, lfoDepth, 32.0f / 127.0f, false },
        { 72, 127, release, static_cast<float> (127.0 / 63.5), true },
        { 72, 64, secondGroupRelease, static_cast<float> (64.0 / 63.5), true },
        { 73, 0, attack, 0.0f, true },
        { 75, 127, decay, 2.0f, true },
        { 76, 64, sustain, static_cast<float> (64.0 / 127.0 * 2.0), true },
    };

    engine.addGroup ("Second");
    for (const auto& c : cases)
    {
        const int noticesBefore = delegate.parametersChangedCount();
        engine.pushMidi (0xB0, 3, c.controller, c.value, 0);
        render (engine, 1);
        EXPECT_NEAR (c.read (engine), c.expected, std::fabs (c.expected) * 1e-6f + 1e-9f) << "CC" << c.controller << " = " << c.value;
        EXPECT_EQ (engine.getControllerValue (c.controller), c.value);
        EXPECT_EQ (delegate.parametersChangedCount() - noticesBefore, c.notifies ? 1 : 0) << "CC" << c.controller;
    }
}

TEST_F (Events, SourcesDecideWhoSetsTheLfoDepth)
{
    struct Case { int source; int status; int data1; int data2; float depth; };
    const Case cases[] = {
        { LfoSource::modWheel, 0xB0, 1, 64, 64.0f / 127.0f },
        { LfoSource::none, 0xB0, 1, 64, 0.25f },          // the mod wheel is only stored
        { LfoSource::afterTouch, 0xB0, 1, 64, 0.25f },
        { LfoSource::afterTouch, 0xA0, 60, 127, 1.0f },
        { LfoSource::modWheel, 0xA0, 60, 127, 0.25f },
        { LfoSource::afterTouch, 0xD0, 100, 0, 0.25f },   // channel pressure does nothing
    };
    for (const auto& c : cases)
    {
        engine.settings.lfoDepth = 0.25f;
        engine.settings.lfoSource = c.source;
        engine.pushMidi (c.status, 0, c.data1, c.data2, 0);
        render (engine, 1);
        EXPECT_EQ (engine.settings.lfoDepth.load(), c.depth) << "source " << c.source << " status " << c.status;
    }
}

TEST_F (Events, SustainPedalFollowsControllerSixtyFour)
{
    struct Step { int value; bool down; };
    for (const auto& s : { Step { 64, true }, Step { 127, true }, Step { 63, false }, Step { 0, false }, Step { 100, true } })
    {
        engine.pushMidi (0xB0, 0, 64, s.value, 0);
        render (engine, 1);
        EXPECT_EQ (engine.isSustainPedalDown(), s.down) << s.value;
    }
}

TEST_F (Events, ControllerResetZeroesAllButTheKeptControllers)
{
    const std::vector<int> kept { 6, 7, 8, 10, 11, 40, 43, 72, 73, 74, 75, 76, 89, 91, 121 };
    auto isKept = [&] (int c) { return std::find (kept.begin(), kept.end(), c) != kept.end(); };

    for (int c = 0; c < 128; ++c)
        if (c != 121)
            engine.pushMidi (0xB0, 0, c, 99, 0);
    render (engine, 4);

    // Controller 121 queues the reset from inside dispatch; the zeros act in the next block.
    engine.pushMidi (0xB0, 0, 121, 0, 0);
    render (engine, 4);
    EXPECT_EQ (engine.getControllerValue (1), 99);
    render (engine, 4);

    for (int c = 0; c < 128; ++c)
        EXPECT_EQ (engine.getControllerValue (c), isKept (c) ? (c == 121 ? 0 : 99) : 0) << "controller " << c;
    EXPECT_FALSE (engine.isSustainPedalDown());

    // The reset called directly queues the same events.
    engine.pushMidi (0xB0, 0, 64, 127, 0);
    render (engine, 1);
    engine.resetControllers();
    render (engine, 1);
    EXPECT_EQ (engine.getControllerValue (64), 0);
    EXPECT_EQ (engine.getControllerValue (7), 99);
}

TEST_F (Events, AControllerResetLongAfterTheLastBlockHoldsNothingBack)
{
    // A load resets the controllers while processing is suspended, perhaps for seconds. The resets act at the start
    // of the next block, so the host's events behind them keep their offsets.
    widenBendRange();
    centre();
    clock.advance (10000.0);
    engine.resetControllers();
    pushFullBend (3);
    render (engine, 64);
    EXPECT_EQ (engine.getPitchRatio(), rampedRatio (61));
    EXPECT_EQ (engine.getControllerValue (1), 0);
}

TEST_F (Events, DataBytesAbove127AreDroppedWhereTheyWouldIndexATable)
{
    struct Case { int type; int data1; int data2; };
    const Case dropped[] = {
        { 0xB0, 200, 5 }, { 0xB0, 128, 5 }, { 0xB0, 7, 200 }, { 0xB0, -1, 5 },
        { 0x90, 200, 100 }, { 0x90, 60, 255 }, { 0x80, 128, 0 }, { 0xA0, 60, 128 },
        { 0xE0, 0, 128 }, { 0xC0, 130, 0 },
    };
    const float gainBefore = engine.settings.gainDb;
    for (const auto& c : dropped)
        engine.pushMidi (c.type, 0, c.data1, c.data2, 0);
    render (engine, 8);
    EXPECT_EQ (engine.settings.gainDb.load(), gainBefore);
    EXPECT_EQ (engine.getPitchRatio(), 1.0f);
    EXPECT_EQ (engine.getProgramNumber(), 0);
    for (int c = 0; c < 128; ++c)
        EXPECT_EQ (engine.getControllerValue (c), 0);
    EXPECT_EQ (engine.getControllerValue (200), 0);

    // A program change carries one data byte: its unused second byte is not checked.
    engine.pushMidi (0xC0, 0, 9, 200, 0);
    render (engine, 1);
    EXPECT_EQ (engine.getProgramNumber(), 9);

    const std::uint8_t raw[3] = { 0xB7, 7, 0 };
    engine.pushRawMidi (raw, 0);
    render (engine, 1);
    EXPECT_EQ (engine.settings.gainDb.load(), -60.0f);
}

TEST_F (Events, TheQueueDropsWhatExceedsItsCapacity)
{
    for (std::size_t i = 0; i < ZInstrument::eventQueueCapacity; ++i)
        engine.pushMidi (0xB0, 0, 20, 1, 0);
    engine.pushMidi (0xB0, 0, 20, 2, 0);
    render (engine, 16);
    EXPECT_EQ (engine.getControllerValue (20), 1);

    // The next block has room again.
    engine.pushMidi (0xB0, 0, 20, 3, 0);
    render (engine, 16);
    EXPECT_EQ (engine.getControllerValue (20), 3);
}
