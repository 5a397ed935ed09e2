/*
 * Checks the instrument's defaults, rendering of silence, group list and activation, clear,
 * clamping of saved settings, tempo threshold, pitch-bend glide and LFO pan. Buffers owns one
 * vector per channel plus a matching pointer array for renderBlock. EngineWithDelegate attaches a
 * RecordingDelegate whose counters show which notifications fired.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/SettingsEnums.h"
#include "engine/ZInstrument.h"
#include "tests/support/RecordingDelegate.h"

namespace
{
struct Buffers
{
    // Every sample starts at fill, so a test can tell samples renderBlock wrote from ones it left
    // alone.
    Buffers (int numChannels, int numSamples, float fill)
        : data (static_cast<std::size_t> (numChannels), std::vector<float> (static_cast<std::size_t> (numSamples), fill))
    {
        // Pointers are taken once all channels exist; data is not resized later in these tests, so
        // they stay valid.
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    bool allEqual (float value) const
    {
        for (const auto& channel : data)
            for (float x : channel)
                if (x != value)
                    return false;
        return true;
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

void renderFrames (ZInstrument& engine, int frames)
{
    Buffers buffers (2, frames, 0.0f);
    engine.renderBlock (buffers.pointers.data(), 2, frames);
}

class EngineWithDelegate : public ::testing::Test
{
protected:
    EngineWithDelegate() { engine.setDelegate (&delegate); }

    ZInstrument engine;
    RecordingDelegate delegate;
};
} // namespace

TEST (ZInstrumentNew, HasOneActiveCurrentDefaultGroupAndDefaults)
{
    ZInstrument engine;
    ASSERT_EQ (engine.getNumGroups(), 1);
    ZGroup* group = engine.getGroup (0);
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->name, "Default Group");
    EXPECT_TRUE (engine.isGroupActive (group));
    EXPECT_EQ (group->settings.active.load(), 1);
    EXPECT_EQ (engine.getCurrentGroup(), group);
    EXPECT_EQ (engine.getCurrentGroupIndex(), 0);
    // The default group differs from a default settings block only in its active flag, as setting
    // it to 0 shows.
    EXPECT_FALSE (settingsBlocksEqual (group->settings, ZGroupSettings {})); // only the active flag differs
    group->settings.active = 0;
    EXPECT_TRUE (settingsBlocksEqual (group->settings, ZGroupSettings {}));

    EXPECT_TRUE (settingsBlocksEqual (engine.settings, ZInstrumentSettings {}));
    EXPECT_EQ (engine.name, "Untitled");
    EXPECT_EQ (engine.vendor, "Tansysoft");
    EXPECT_EQ (engine.imageData, nullptr);
    EXPECT_EQ (engine.imageSize, 0);
    EXPECT_EQ (engine.getSampleRate(), 44100.0f);
    EXPECT_EQ (engine.getTempo(), 120.0f);
    EXPECT_EQ (engine.getTimeSigDenominator(), 4);
    EXPECT_EQ (engine.getPitchRatio(), 1.0f);
    EXPECT_EQ (engine.getPitchBend(), 0.0f);
    EXPECT_EQ (engine.getPitchBendRange(), 2);
    EXPECT_FALSE (engine.isPitchGliding());
    EXPECT_EQ (engine.getLastNote(), 60);
    EXPECT_EQ (engine.getLfoModulation(), 0.0f);
    EXPECT_FALSE (engine.isDestroying());
}

TEST (ZInstrumentNew, RendersExactSilenceOverEveryChannel)
{
    ZInstrument engine;
    struct Case { int numChannels; int numSamples; };
    // Channel counts from 2 to 32 and odd sizes such as 5 × 7 must all come out as exact zeros,
    // overwriting the 0.5 fill.
    const Case cases[] = { { 2, 1 }, { 2, 512 }, { 6, 64 }, { 32, 256 }, { 5, 7 } };
    for (const auto& c : cases)
    {
        Buffers buffers (c.numChannels, c.numSamples, 0.5f);
        engine.renderBlock (buffers.pointers.data(), c.numChannels, c.numSamples);
        EXPECT_TRUE (buffers.allEqual (0.0f)) << c.numChannels << " x " << c.numSamples;
    }

    // With one channel, the block is still zeroed and nothing is written past it.
    Buffers single (1, 16, 0.5f); // below the two channels a render needs: silence, nothing beyond
    engine.renderBlock (single.pointers.data(), 1, 16);
    EXPECT_TRUE (single.allEqual (0.0f));

    Buffers empty (2, 4, 0.5f);
    engine.renderBlock (empty.pointers.data(), 2, 0);
    // With zero samples the 0.5 fill survives, so nothing is touched.
    EXPECT_TRUE (empty.allEqual (0.5f)) << "a block of no samples writes nothing";
}

TEST_F (EngineWithDelegate, GroupIndicesOutsideTheListGiveNothing)
{
    engine.addGroup ("B");
    EXPECT_EQ (engine.getCurrentGroupIndex(), 1) << "a new group becomes current";

    struct Case { int index; bool found; };
    // Indices outside 0..1, including INT_MIN and INT_MAX, give no group.
    const Case cases[] = { { -1, false }, { 0, true }, { 1, true }, { 2, false }, { INT_MIN, false }, { INT_MAX, false } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (engine.getGroup (c.index) != nullptr, c.found) << c.index;
        engine.selectGroup (c.index);
        EXPECT_EQ (engine.getCurrentGroup(), engine.getGroup (c.index)) << c.index;
        // Selecting an invalid index leaves no current group and index -1.
        EXPECT_EQ (engine.getCurrentGroupIndex(), c.found ? c.index : -1) << c.index;
    }
    // Neither adding nor selecting groups sends an active-groups notice.
    EXPECT_EQ (delegate.activeGroupsChangedCount(), 0);
}

TEST_F (EngineWithDelegate, ActivationChangesMembershipTheFlagAndNotifiesOnChangeOnly)
{
    ZGroup* a = engine.getGroup (0);
    ZGroup* b = engine.addGroup ("B");
    ZGroup* c = engine.addGroup ("C");
    // Only the default group starts active; groups added later start with the flag at 0.
    EXPECT_EQ (b->settings.active.load(), 0);
    EXPECT_FALSE (engine.isGroupActive (b));

    struct Step { const char* what; int notices; bool aActive, bActive, cActive; };
    auto check = [&] (const Step& s) {
        EXPECT_EQ (delegate.activeGroupsChangedCount(), s.notices) << s.what;
        for (auto [group, expected] : { std::pair { a, s.aActive }, { b, s.bActive }, { c, s.cActive } })
        {
            EXPECT_EQ (engine.isGroupActive (group), expected) << s.what << " " << group->name;
            EXPECT_EQ (group->settings.active.load(), expected ? 1 : 0) << s.what << " " << group->name;
        }
    };

    // Each call notifies only when membership actually changes. Repeats, nullptr and deactivating
    // an inactive group are ignored.
    engine.activateGroup (b);
    check ({ "activate B", 1, true, true, false });
    engine.activateGroup (b);
    check ({ "activate B again", 1, true, true, false });
    engine.activateGroup (nullptr);
    check ({ "activate null", 1, true, true, false });
    engine.deactivateGroup (c);
    check ({ "deactivate inactive C", 1, true, true, false });
    engine.deactivateGroup (a);
    check ({ "deactivate A", 2, false, true, false });
    engine.activateGroup (c);
    engine.activateGroup (a);
    // Activating C and then A gives two separate notices, bringing the count from 2 to 4.
    check ({ "activate C and A", 4, true, true, true });
    engine.deactivateAllGroups();
    // deactivateAllGroups clears every flag, but the notice count stays at 4.
    check ({ "deactivate all", 4, false, false, false });
    engine.deactivateGroup (nullptr);
    check ({ "deactivate null", 4, false, false, false });
}

TEST_F (EngineWithDelegate, ClearRemovesTheModelButKeepsSettingsAndTexts)
{
    engine.addGroup ("B");
    engine.settings.gainDb = -6.0f;
    engine.name = "Piano";
    engine.layoutXml = "<layout/>";
    engine.reservedText = "x";
    engine.imageSize = 3;
    engine.imageData = std::make_unique<std::uint8_t[]> (3);

    // clear drops the groups, the image and reservedText. It keeps settings, name and layoutXml,
    // and sends no notice.
    engine.clear();
    EXPECT_EQ (engine.getNumGroups(), 0);
    EXPECT_EQ (engine.getCurrentGroup(), nullptr);
    EXPECT_EQ (engine.getCurrentGroupIndex(), -1);
    EXPECT_EQ (engine.getGroup (0), nullptr);
    EXPECT_EQ (engine.imageData, nullptr);
    EXPECT_EQ (engine.imageSize, 0);
    EXPECT_TRUE (engine.reservedText.empty());
    EXPECT_EQ (engine.settings.gainDb.load(), -6.0f);
    EXPECT_EQ (engine.name, "Piano");
    EXPECT_EQ (engine.layoutXml, "<layout/>");
    EXPECT_EQ (delegate.activeGroupsChangedCount(), 0);

    Buffers buffers (2, 32, 0.5f);
    engine.renderBlock (buffers.pointers.data(), 2, 32);
    // An engine with no groups still renders exact silence.
    EXPECT_TRUE (buffers.allEqual (0.0f));

    ZGroup* fresh = engine.addGroup ("After");
    // The first group added after clear becomes current at index 0 but is not active.
    EXPECT_EQ (engine.getCurrentGroupIndex(), 0);
    EXPECT_FALSE (engine.isGroupActive (fresh));
}

TEST (ZInstrumentSettingsCopy, SavedEngineSettingsAreBroughtIntoRange)
{
    // Polyphony is clamped to 1..1024 and frames to 2..131072. Polyphony × frames is also capped
    // at 128 × 131072 = 16777216, so 129 voices give 16777216 / 129 = 130055 frames and 1024
    // voices give 16384.
    struct Case { std::int32_t savedPolyphony; std::int32_t polyphony; std::int32_t savedFrames; std::int32_t frames; };
    const Case cases[] = {
        { 32, 32, 44100, 44100 },
        { 1, 1, 2, 2 },
        { 0, 1, 1, 2 },
        { -1, 1, 0, 2 },
        { INT_MIN, 1, -5, 2 },
        { 128, 128, 131072, 131072 },          // the largest pool of the longest streams
        { 129, 129, 131072, 130055 },          // beyond it the streams get shorter
        { 32, 32, 131073, 131072 },
        { 1024, 1024, 131072, 16384 },
        { 1025, 1024, 131073, 16384 },
        { 1000000, 1024, INT_MAX, 16384 },
    };
    for (const auto& c : cases)
    {
        ZInstrument engine;
        engine.settings.savedPolyphony = c.savedPolyphony;
        engine.settings.savedStreamBufferFrames = c.savedFrames;
        engine.settings.savedUse16BitSamples = 0;
        engine.settings.savedDiskStreaming = 7;
        engine.applySavedEngineSettings();
        EXPECT_EQ (engine.settings.polyphony.load(), c.polyphony) << c.savedPolyphony;
        EXPECT_EQ (engine.settings.streamBufferFrames.load(), c.frames) << c.savedFrames;
        EXPECT_EQ (engine.settings.use16BitSamples.load(), 0);
        // The 16-bit flag and disk streaming are copied as they are; 7 is not clamped.
        EXPECT_EQ (engine.settings.diskStreaming.load(), 7);
        EXPECT_EQ (engine.settings.savedPolyphony.load(), c.savedPolyphony) << "the saved copy keeps the file's value";
        EXPECT_EQ (engine.settings.savedStreamBufferFrames.load(), c.savedFrames);
    }
}

TEST_F (EngineWithDelegate, UpdateParametersNotifiesEveryTime)
{
    // NaN and infinity are included to show the notice is sent whatever the values are.
    const float gains[] = { 0.0f, -6.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    int calls = 0;
    for (float g : gains)
    {
        engine.settings.gainDb = g;
        engine.settings.pan = g;
        engine.updateParameters();
        EXPECT_EQ (delegate.parametersChangedCount(), ++calls);
    }
}

TEST (ZInstrumentTempo, ChangesOnlyBeyondATenthOfABeatOrOnANewDenominator)
{
    struct Step { float bpm; std::int32_t denominator; float tempo; std::int32_t storedDenominator; };
    // A move of 0.1 bpm or less is ignored. A new denominator stores both values even when the
    // tempo barely moves, as with 120 over 8.
    const Step steps[] = {
        { 120.0f, 4, 120.0f, 4 },
        { 120.05f, 4, 120.0f, 4 },   // within 0.1: nothing happens
        { 120.1f, 4, 120.0f, 4 },
        { 120.2f, 4, 120.2f, 4 },
        { 120.0f, 8, 120.0f, 8 },    // the denominator alone stores both
        { 119.95f, 8, 120.0f, 8 },
        { 60.0f, 8, 60.0f, 8 },
    };
    ZInstrument engine;
    for (const auto& s : steps)
    {
        engine.setTempo (s.bpm, s.denominator);
        EXPECT_EQ (engine.getTempo(), s.tempo) << s.bpm << "/" << s.denominator;
        EXPECT_EQ (engine.getTimeSigDenominator(), s.storedDenominator) << s.bpm << "/" << s.denominator;
    }
}

TEST (ZInstrumentPitch, BendRampsTheRatioByHundredthsAndLandsOnTheTarget)
{
    ZInstrument engine;
    engine.setPitchBend (1.0f);
    EXPECT_EQ (engine.getPitchBend(), 1.0f);
    // Full bend with the default range of 2 semitones: the target ratio is 2^(2/12), about 1.1225.
    const float target = ZInstrument::semitonesToRatio (2.0f);
    // The ratio climbs 0.01 per frame: 12 frames reach 1.12, and the 13th lands on the target.
    // That gives ceil(12.25 - 0.001) = 13.
    const int frames = static_cast<int> (std::ceil ((target - 1.0) / 0.01 - 0.001));
    ASSERT_EQ (frames, 13);

    for (int k = 1; k < frames; ++k)
    {
        renderFrames (engine, 1);
        EXPECT_EQ (engine.getPitchRatio(), static_cast<float> (1.0 + 0.01 * k)) << k;
        EXPECT_TRUE (engine.isPitchGliding()) << k;
    }
    renderFrames (engine, 1);
    EXPECT_EQ (engine.getPitchRatio(), target);
    EXPECT_TRUE (engine.isPitchGliding()) << "still gliding on the frame that lands";
    renderFrames (engine, 1);
    // Gliding turns off only on the frame after the one that lands.
    EXPECT_FALSE (engine.isPitchGliding());

    // Back to the centre within one block; a bend that is not finite leaves the ratio alone.
    engine.setPitchBend (0.0f);
    // Going back to 1.0 takes about 12 steps, well within one 64-frame block.
    renderFrames (engine, 64);
    EXPECT_EQ (engine.getPitchRatio(), 1.0f);
    engine.setPitchBend (std::numeric_limits<float>::quiet_NaN());
    renderFrames (engine, 64);
    EXPECT_EQ (engine.getPitchRatio(), 1.0f);
    EXPECT_FALSE (engine.isPitchGliding());
}

TEST (ZInstrumentLfo, PanTargetOverwritesTheStoredPan)
{
    ZInstrument engine;
    engine.settings.pan = 0.5f;
    engine.settings.lfoDepth = 0.0f;
    engine.settings.lfoTarget = LfoTarget::pitch;
    renderFrames (engine, 4);
    EXPECT_EQ (engine.settings.pan.load(), 0.5f) << "other targets leave the pan alone";

    engine.settings.lfoTarget = LfoTarget::pan;
    renderFrames (engine, 4);
    // With depth 0 the pan target writes LFO × 0, replacing the stored 0.5 with 0.
    EXPECT_EQ (engine.settings.pan.load(), 0.0f) << "the pan follows LFO times depth";
}

TEST (ZInstrumentLifetime, SampleRateIsStored)
{
    ZInstrument engine;
    for (float rate : { 48000.0f, 96000.0f, 22050.0f })
    {
        engine.setSampleRate (rate);
        EXPECT_EQ (engine.getSampleRate(), rate);
    }
}
