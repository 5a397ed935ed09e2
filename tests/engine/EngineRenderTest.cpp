#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZVoice.h"
#include "tests/support/DcZoneEngine.h"

namespace
{
class EngineRender : public ::testing::Test, protected DcZoneEngine
{
protected:
    // One group with one zone of `value` over every note, playing note 60 from the next block on.
    ZGroup* playLevel (int value)
    {
        ZGroup* group = addGroup();
        addZone (group, { value });
        push (0x90, 60, 127);
        return group;
    }
};
} // namespace

TEST_F (EngineRender, OutputGainRampsByHundredthsAndLandsOnItsTarget)
{
    playLevel (16384);
    render (4);

    // Controller 7 at 0: target 10^-3. Frame k of the ramp (the event's own frame is k = 1) holds 1 - 0.01 k.
    push (0xB0, 7, 0);
    const auto out = render (120);
    const float dc = level (16384);
    const float target = std::pow (10.0f, -60.0f / 20.0f);
    for (int k = 1; k <= 120; ++k)
    {
        const float gain = k < 100 ? static_cast<float> (1.0 - 0.01 * k) : target;
        ASSERT_EQ (out[0][static_cast<std::size_t> (k - 1)], dc * gain) << "frame " << k;
        ASSERT_EQ (out[1][static_cast<std::size_t> (k - 1)], dc * gain) << "frame " << k;
    }
}

TEST_F (EngineRender, ExpressionTargetWithoutDepthHalvesTheOutputWhateverTheGain)
{
    playLevel (16384);
    engine.settings.gainDb = -20.0f;
    engine.updateParameters();
    engine.settings.lfoTarget = LfoTarget::expression;
    engine.settings.lfoDepth = 0.0f;
    const auto out = render (64);
    for (int i = 1; i < 64; ++i)
        ASSERT_EQ (out[0][static_cast<std::size_t> (i)], level (16384) * 0.5f) << "frame " << i;
}

// Depth is semitones per unit for Pitch and a plain factor for Expression, beyond 1 too.
TEST_F (EngineRender, LfoDepthsBeyondOneActAsWritten)
{
    // A square wave far slower than the test: the oscillator holds +1 throughout.
    engine.settings.lfoWaveform = LfoWaveform::square;
    engine.settings.lfoRate = 0.001f;
    engine.settings.clipOutput = 0;
    engine.updateParameters();
    ZGroup* group = playLevel (8192);
    render (2);
    const ZVoice* voice = voicePlaying (group->getZone (0));
    ASSERT_NE (voice, nullptr);

    engine.settings.lfoTarget = LfoTarget::expression;
    for (const float depth : { 2.0f, 3.0f, -3.0f, 30.0f })
    {
        engine.settings.lfoDepth = depth;
        const auto out = render (4);
        EXPECT_EQ (out[0][3], level (8192) * std::fabs (depth * 0.5f + 0.5f)) << depth;
    }

    // Last, as the voice then leaves whole frames. A positive depth: the increment follows the LFO only then.
    engine.settings.lfoTarget = LfoTarget::pitch;
    for (const float depth : { 2.0f, 3.0f, 30.0f })
    {
        engine.settings.lfoDepth = depth;
        render (2);
        const double expected = std::pow (2.0, depth / 12.0);
        EXPECT_NEAR (voice->getIncrement(), expected, 1.0e-5 * expected) << depth;
    }
}

TEST_F (EngineRender, InstrumentPanAndDamagedGainsOrPans)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { std::string name; float gainDb; float pan; float left; float right; };
    const Case cases[] = {
        { "centre", 0.0f, 0.0f, 1.0f, 1.0f },
        { "half right", 0.0f, 0.5f, 0.5f, 1.0f },
        { "hard left", 0.0f, -1.0f, 1.0f, 0.0f },
        { "gain not a number keeps the gain", nan, 0.0f, 1.0f, 1.0f },
        { "infinite gain keeps the gain", inf, 0.0f, 1.0f, 1.0f },
        { "pan not a number keeps the pan", 0.0f, nan, 1.0f, 1.0f },
        { "infinite pan keeps the pan", 0.0f, -inf, 1.0f, 1.0f },
    };
    playLevel (8192);
    render (2);
    for (const auto& c : cases)
    {
        engine.settings.gainDb = 0.0f;
        engine.settings.pan = 0.0f;
        engine.updateParameters();
        engine.settings.gainDb = c.gainDb;
        engine.settings.pan = c.pan;
        engine.updateParameters();
        const auto out = render (200);
        for (std::size_t i = 0; i < 200; ++i)
        {
            ASSERT_EQ (out[0][i], level (8192) * c.left) << c.name << ", frame " << i;
            ASSERT_EQ (out[1][i], level (8192) * c.right) << c.name << ", frame " << i;
        }
    }
}

TEST_F (EngineRender, OutputPairsTakeTheirGroupsUnfilteredAndClipped)
{
    struct Case { int numChannels; int outputBus; int auxLeft; };  // auxLeft -1: the main pair only
    const Case cases[] = { { 2, 1, -1 }, { 4, 1, 2 }, { 4, 2, -1 }, { 6, 2, 4 }, { 5, 2, -1 }, { 8, 3, 6 } };

    for (const auto& c : cases)
    {
        engine.clear();
        engine.rebuildVoicePool();
        ZGroup* group = playLevel (16384);
        group->settings.outputBus = c.outputBus;
        engine.settings.filterType = FilterType::highPass;
        engine.settings.filterCutoff = 0.5f;
        engine.updateParameters();

        const auto out = render (256, c.numChannels);
        const float dc = level (16384);
        for (int ch = 0; ch < c.numChannels; ++ch)
        {
            const bool aux = ch == c.auxLeft || ch == c.auxLeft + 1;
            for (std::size_t i = 0; i < 256; ++i)
            {
                if (ch < 2)
                    continue;
                ASSERT_EQ (out[static_cast<std::size_t> (ch)][i], aux ? dc : 0.0f)
                    << c.numChannels << " channels, bus " << c.outputBus << ", channel " << ch << ", frame " << i;
            }
        }
        // The high-pass takes the level off the main pair only.
        EXPECT_LT (std::fabs (out[0][255]), dc * 0.1f) << c.numChannels << " channels";
    }
}

TEST_F (EngineRender, ClipLimitsEveryPairAtOne)
{
    for (const bool clip : { true, false })
    {
        engine.clear();
        engine.rebuildVoicePool();
        ZGroup* group = addGroup();
        group->settings.outputBus = 1;
        addZone (group, { 24576 });   // 0.75
        addZone (group, { 24576 });   // stacked: 1.5 in all
        engine.settings.clipOutput = clip ? 1 : 0;
        push (0x90, 60, 127);
        const auto out = render (8, 4);
        for (std::size_t ch = 0; ch < 4; ++ch)
            for (std::size_t i = 0; i < 8; ++i)
                ASSERT_EQ (out[ch][i], clip ? 1.0f : 1.5f) << "clip " << clip << ", channel " << ch << ", frame " << i;
    }
}

TEST_F (EngineRender, PitchRampFromOneToTwoTakesOneHundredFrames)
{
    push (0xB0, 6, 12);
    render (1);
    engine.setPitchBend (1.0f);
    ASSERT_EQ (ZInstrument::semitonesToRatio (12.0f), 2.0f);

    for (int frame = 1; frame <= 101; ++frame)
    {
        render (1);
        if (frame < 100)
            ASSERT_EQ (engine.getPitchRatio(), static_cast<float> (1.0 + 0.01 * frame)) << frame;
        else
            ASSERT_EQ (engine.getPitchRatio(), 2.0f) << frame;
        ASSERT_EQ (engine.isPitchGliding(), frame <= 100) << frame;
    }
}

// Structural changes wait for the block in progress (the host's callback lock stands in for that here); readers
// of the group list run whenever they like. No block may come out silent.
TEST_F (EngineRender, ReadersAndStructuralChangesBetweenBlocksNeverSilenceABlock)
{
    ZGroup* playing = playLevel (8192);
    std::mutex callbackLock;
    std::atomic<bool> done { false };

    std::thread editor ([&] {
        for (int round = 0; ! done; ++round)
        {
            {
                // Groups are never removed: past a few hundred the rounds reuse them, or memory grows for as long as
                // this thread wins the lock.
                const std::lock_guard<std::mutex> stopped (callbackLock);
                ZGroup* added = engine.getNumGroups() < 256 ? engine.addGroup ("extra") : engine.getGroup (1 + round % 255);
                engine.activateGroup (added);
                engine.deactivateGroup (added);
                engine.selectGroup (round % engine.getNumGroups());
            }
            std::this_thread::yield();
        }
    });

    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back ([&] {
            while (! done)
            {
                const int count = engine.getNumGroups();
                for (int i = 0; i < count; ++i)
                    (void) engine.isGroupActive (engine.getGroup (i));
                (void) engine.getCurrentGroupIndex();
            }
        });

    for (int block = 0; block < 2000; ++block)
    {
        const std::lock_guard<std::mutex> rendering (callbackLock);
        const auto out = render (32);
        if (out[0][31] != level (8192))
        {
            ADD_FAILURE() << "block " << block << ": " << out[0][31];
            break;
        }
    }
    done = true;
    editor.join();
    for (auto& reader : readers)
        reader.join();
    EXPECT_TRUE (engine.isGroupActive (playing));
}

// With one voice, a second note steals it: the fading first note stays on the main pair, and the restarted voice
// joins its group's output pair from its first frame on, in the middle of a block.
TEST_F (EngineRender, StolenVoiceMovesToItsNewNotesOutputPairWhereItRestarts)
{
    setPolyphony (1);
    addZone (addGroup(), { 8192, 60, 60 });
    ZGroup* second = addGroup();
    second->settings.outputBus = 1;
    addZone (second, { 16384, 62, 62 });

    push (0x90, 60, 100, 0);
    push (0x90, 62, 100, 10);
    const auto out = render (200, 4);

    std::size_t first = 0;
    while (first < out[2].size() && out[2][first] == 0.0f)
        ++first;
    ASSERT_GT (first, 12u);
    ASSERT_LT (first, 150u);

    EXPECT_EQ (out[0][first - 1], 0.0f);   // the frame the voice restarts on is silent
    EXPECT_GT (out[0][first - 2], 0.0f);   // the last frame of the fading note, on the main pair only
    for (std::size_t i = first; i < out[2].size(); ++i)
    {
        ASSERT_EQ (out[2][i], level (16384)) << i;
        ASSERT_EQ (out[0][i], level (16384)) << i;
    }
}
