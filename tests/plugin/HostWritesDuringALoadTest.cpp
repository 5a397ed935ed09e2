#include "tests/plugin/ProcessorFixture.h"

#include <array>
#include <cmath>
#include <thread>

#include "engine/ZGroup.h"
#include "plugin/PluginStateBlock.h"
#include "tests/support/ZqxWriter.h"

// Host parameter changes that arrive after a load was requested and before its instrument is in place. Each test
// forces that order: another thread holds the engine's model, so the requested load cannot read its file until
// the test lets go, or the load waits in a missing-sample search that the test answers.
namespace
{
    constexpr float betaFileGainDb = -12.0f, betaFileDelayMix = 0.25f;

    // Holds the engine's model on another thread until let go.
    class ModelHold
    {
    public:
        explicit ModelHold (CKVT& processor)
            : holder ([this, &processor] {
                  const CKVT::ModelAccess model (processor);
                  held.signal();
                  letGo.wait();
              })
        {
            held.wait();
        }

        ~ModelHold() { release(); }

        void release()
        {
            letGo.signal();
            if (holder.joinable())
                holder.join();
        }

    private:
        juce::WaitableEvent held, letGo;
        std::thread holder;
    };

    // The settings Beta's checks read, from the engine or from a saved state.
    struct BetaSettings
    {
        float gainDb, pan, delayMix, group1GainDb, group2GainDb;
    };

    BetaSettings settingsOf (const ZInstrumentSettings& instrument, const ZGroupSettings& group1, const ZGroupSettings& group2)
    {
        return { instrument.gainDb.load(), instrument.pan.load(), instrument.delayMix.load(), group1.gainDb.load(),
                 group2.gainDb.load() };
    }

    std::optional<ZInstrumentSettings> savedInstrument (const juce::MemoryBlock& state)
    {
        const auto split = PluginStateBlock::split (state.getData(), state.getSize());
        const auto parsed = split ? PluginStateBlock::parseSettings (split->settingsPart) : std::nullopt;
        if (! parsed)
            return std::nullopt;
        ZInstrumentSettings instrument;
        readSettingsBlock (instrument, parsed->instrument, PluginStateBlock::instrumentBytes);
        return instrument;
    }

    std::optional<BetaSettings> savedSettings (const juce::MemoryBlock& state)
    {
        const auto split = PluginStateBlock::split (state.getData(), state.getSize());
        const auto parsed = split ? PluginStateBlock::parseSettings (split->settingsPart) : std::nullopt;
        if (! parsed || parsed->groups == nullptr || parsed->groupCount != 2)
            return std::nullopt;

        const auto instrument = *savedInstrument (state);
        ZGroupSettings groups[2];
        for (std::size_t g = 0; g < 2; ++g)
            readSettingsBlock (groups[g], parsed->groups + g * PluginStateBlock::groupBytes, PluginStateBlock::groupBytes);
        return settingsOf (instrument, groups[0], groups[1]);
    }

    using Peaks = std::array<float, 6>;
}

// The library: Alpha (one group, loaded by the scan), Beta (two groups on Aux 1 and Aux 2, its file's gain
// -12 dB) and Broken, which does not load.
class HostWritesDuringALoad : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        alpha = addInstrument ("Alpha.zqx", "Alpha");
        const auto file = library.getChildFile ("Beta.zqx");
        writeSoundingInstrument (file.getFullPathName().toStdString(), "Beta", { 1, 2 }, 4410,
                                 [] (ZInstrumentSettings& s) {
                                     s.gainDb = betaFileGainDb;
                                     s.delayMix = betaFileDelayMix;
                                 });
        beta = file.getFullPathName();
        ZqxWriter().magic ("ZQY ").write (library.getChildFile ("Broken.zqx").getFullPathName().toStdString());

        auto reference = makeProcessor();
        reference->setCurrentProgram (betaProgram);
        ASSERT_TRUE (waitUntilIdle (*reference));
        referencePeaks = playNote (*reference);
    }

    std::unique_ptr<CKVT> makeWithAlpha()
    {
        auto processor = makeProcessor();
        EXPECT_TRUE (waitUntilIdle (*processor));
        EXPECT_EQ (processor->getCurrentInstrumentPath(), alpha);
        return processor;
    }

    static void setHost (CKVT& processor, const juce::String& name, float value)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameterNamed (processor, name));
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    static float hostValue (CKVT& processor, const juce::String& name)
    {
        return dynamic_cast<juce::AudioParameterFloat*> (parameterNamed (processor, name))->get();
    }

    // The peak of the first six channels while a note plays, after the ramps of the last change have settled.
    static Peaks playNote (CKVT& processor)
    {
        juce::AudioBuffer<float> buffer (32, 512);
        juce::MidiBuffer none;
        for (int block = 0; block < 16; ++block)
            process (processor, buffer, none);

        Peaks peaks {};
        for (int block = 0; block < 8; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            process (processor, buffer, midi);
            for (std::size_t c = 0; c < peaks.size(); ++c)
                peaks[c] = std::max (peaks[c], buffer.getMagnitude (static_cast<int> (c), 0, buffer.getNumSamples()));
        }
        return peaks;
    }

    // Beta is in place with these settings: in the engine, in what it plays and in a state saved now.
    void expectBetaWith (CKVT& processor, const BetaSettings& expected, const juce::String& context)
    {
        SCOPED_TRACE (context.toStdString());
        ASSERT_EQ (processor.getCurrentInstrumentPath(), beta);
        auto& engine = processor.getEngine();
        ASSERT_EQ (engine.getNumGroups(), 2);
        expectSettings (settingsOf (engine.settings, engine.getGroup (0)->settings, engine.getGroup (1)->settings), expected, "engine");

        const auto state = stateOf (processor);
        EXPECT_EQ (PluginStateBlock::split (state.getData(), state.getSize())->path, beta);
        const auto saved = savedSettings (state);
        ASSERT_TRUE (saved.has_value());
        expectSettings (*saved, expected, "saved state");

        // Aux 1 carries group 1, Aux 2 group 2; the right channels hear both at any pan. The engine silences a
        // group at -30 dB or below.
        const auto heard = playNote (processor);
        const auto& ref = referencePeaks;
        const float groupRatio = expected.group2GainDb <= -30.0f ? 0.0f : juce::Decibels::decibelsToGain (expected.group2GainDb);
        EXPECT_NEAR ((heard[5] / heard[3]) / (ref[5] / ref[3]), groupRatio, 0.01f);
        if (expected.pan >= 1.0f)
        {
            EXPECT_LT (heard[2], ref[2] * 0.01f);
            EXPECT_GT (heard[3], ref[3] * 0.5f);
        }
        else if (expected.pan == 0.0f)
        {
            EXPECT_NEAR (heard[2] / ref[2], juce::Decibels::decibelsToGain (expected.gainDb - betaFileGainDb), 0.05f);
        }
    }

    static void expectSettings (const BetaSettings& actual, const BetaSettings& expected, const char* where)
    {
        EXPECT_EQ (actual.gainDb, expected.gainDb) << where;
        EXPECT_EQ (actual.pan, expected.pan) << where;
        EXPECT_EQ (actual.delayMix, expected.delayMix) << where;
        EXPECT_EQ (actual.group1GainDb, expected.group1GainDb) << where;
        EXPECT_EQ (actual.group2GainDb, expected.group2GainDb) << where;
    }

    // Beta as its file has it.
    static BetaSettings betaOwn() { return { betaFileGainDb, 0.0f, betaFileDelayMix, 0.0f, 0.0f }; }

    static constexpr int betaProgram = 1, brokenProgram = 2;
    juce::String alpha, beta;
    Peaks referencePeaks {};
};

// A program change and changes right after it, before the load could read the file: the changes hold over the
// file's settings, the latest of each wins, and a state saved during the load or after it brings them back. A
// change made before the request is not replayed: Beta keeps its own delay mix.
TEST_F (HostWritesDuringALoad, ProgramChangeKeepsTheChangesMadeAfterItsRequest)
{
    struct Case
    {
        const char* parameter;
        float first, last;
    };

    const Case cases[] { { "Gain", -30.0f, -6.0f }, { "Pan", -1.0f, 1.0f }, { "Group 2 Gain", -10.0f, -60.0f } };

    for (const auto& c : cases)
    {
        auto processor = makeWithAlpha();
        setHost (*processor, "Delay Mix", 0.7f);

        juce::MemoryBlock savedDuringTheLoad;
        {
            ModelHold hold (*processor);
            processor->setCurrentProgram (betaProgram);
            setHost (*processor, c.parameter, c.first);
            setHost (*processor, c.parameter, c.last);
            savedDuringTheLoad = stateOf (*processor);
        }
        ASSERT_TRUE (waitUntilIdle (*processor));

        auto expected = betaOwn();
        const float value = hostValue (*processor, c.parameter);
        if (juce::String (c.parameter) == "Gain")
            expected.gainDb = value;
        else if (juce::String (c.parameter) == "Pan")
            expected.pan = value;
        else
            expected.group2GainDb = value;

        expectBetaWith (*processor, expected, juce::String (c.parameter) + " after the load");

        auto reopened = makeWithAlpha();
        restore (*reopened, savedDuringTheLoad);
        ASSERT_TRUE (waitUntilIdle (*reopened));
        expectBetaWith (*reopened, expected, juce::String (c.parameter) + " saved during the load");
    }
}

// A restore applies its state; of the host's changes only those after the restore request go on top, whether the
// restore loads its instrument or only applies to the one already there.
TEST_F (HostWritesDuringALoad, RestoreAppliesItsStateThenTheChangesMadeAfterItsRequest)
{
    juce::MemoryBlock state;
    {
        auto saver = makeWithAlpha();
        saver->setCurrentProgram (betaProgram);
        ASSERT_TRUE (waitUntilIdle (*saver));
        setHost (*saver, "Gain", -20.0f);
        setHost (*saver, "Group 2 Gain", -20.0f);
        state = stateOf (*saver);
    }
    const auto savedGroupGain = savedSettings (state)->group2GainDb;

    for (const bool betaAlreadyLoaded : { false, true })
    {
        auto processor = makeWithAlpha();
        if (betaAlreadyLoaded)
        {
            processor->setCurrentProgram (betaProgram);
            ASSERT_TRUE (waitUntilIdle (*processor));
        }

        juce::MemoryBlock savedDuringTheLoad;
        {
            ModelHold hold (*processor);
            setHost (*processor, "Pan", 1.0f);
            setHost (*processor, "Group 2 Gain", 0.0f);
            restore (*processor, state);
            setHost (*processor, "Gain", -6.0f);
            savedDuringTheLoad = stateOf (*processor);
        }
        ASSERT_TRUE (waitUntilIdle (*processor));

        auto expected = betaOwn();
        expected.gainDb = hostValue (*processor, "Gain");
        expected.group2GainDb = savedGroupGain;
        const juce::String context (betaAlreadyLoaded ? "restored over Beta" : "restored from Alpha");
        expectBetaWith (*processor, expected, context);

        auto reopened = makeWithAlpha();
        restore (*reopened, savedDuringTheLoad);
        ASSERT_TRUE (waitUntilIdle (*reopened));
        expectBetaWith (*reopened, expected, context + ", saved during the restore");
    }

    // A restore whose instrument is not on this machine is saved again as it came, with the host's later changes.
    const auto elsewhere = root.getChildFile ("Elsewhere/Beta.zqx").getFullPathName();
    juce::MemoryBlock moved;
    PluginStateBlock::appendPath (moved, elsewhere);
    const auto split = PluginStateBlock::split (state.getData(), state.getSize());
    moved.append (split->settingsPart.getData(), split->settingsPart.getSize());

    auto processor = makeWithAlpha();
    restore (*processor, moved);
    setHost (*processor, "Gain", -6.0f);
    const auto saved = stateOf (*processor);
    EXPECT_EQ (PluginStateBlock::split (saved.getData(), saved.getSize())->path, elsewhere);
    ASSERT_TRUE (savedSettings (saved).has_value());
    EXPECT_EQ (savedSettings (saved)->gainDb, hostValue (*processor, "Gain"));
    EXPECT_EQ (savedSettings (saved)->group2GainDb, savedGroupGain);
}

// Changes made while a load is requested that then fails or is superseded reach the next load, or the engine
// that stays; a later program change does not replay them.
TEST_F (HostWritesDuringALoad, FailedAndSupersededLoadsHandTheirChangesOnOnce)
{
    const auto change = [this] (CKVT& processor) {
        setHost (processor, "Gain", -6.0f);
        setHost (processor, "Group 2 Gain", -60.0f);
    };
    auto changed = betaOwn();
    changed.gainDb = -6.0f;
    changed.group2GainDb = -60.0f;

    {
        // Broken is requested and superseded by Beta before either could start.
        auto processor = makeWithAlpha();
        {
            ModelHold hold (*processor);
            processor->setCurrentProgram (brokenProgram);
            change (*processor);
            processor->setCurrentProgram (betaProgram);
        }
        ASSERT_TRUE (waitUntilIdle (*processor));
        expectBetaWith (*processor, changed, "superseded before it ran");
    }

    {
        // Broken fails with nothing after it: the engine left in place has the changes, and so has a save, which
        // names Alpha, the last instrument that loaded. Beta, chosen later, plays as its file says.
        auto processor = makeWithAlpha();
        {
            ModelHold hold (*processor);
            processor->setCurrentProgram (brokenProgram);
            change (*processor);
        }
        ASSERT_TRUE (waitUntilIdle (*processor));
        ASSERT_FALSE (processor->didLastLoadSucceed());
        EXPECT_EQ (processor->getEngine().settings.gainDb.load(), hostValue (*processor, "Gain"));
        const auto saved = stateOf (*processor);
        EXPECT_EQ (PluginStateBlock::split (saved.getData(), saved.getSize())->path, alpha);
        ASSERT_TRUE (savedInstrument (saved).has_value());
        EXPECT_EQ (savedInstrument (saved)->gainDb.load(), hostValue (*processor, "Gain"));

        processor->setCurrentProgram (betaProgram);
        ASSERT_TRUE (waitUntilIdle (*processor));
        expectBetaWith (*processor, betaOwn(), "after a failed load");
    }

    {
        // A running load asks for a missing sample; while it waits the host changes settings and chooses Beta.
        const auto external = root.getChildFile ("External.zqx");
        ZqxWriter writer;
        writer.name ("External").group ("G").groupSettings ([] (ZGroupSettings& g) { g.active = 1; });
        writer.zone ("smp/a.wav", wholeSample (100)).zone ("smp/b.wav", wholeSample (100));
        writer.write (external.getFullPathName().toStdString());

        auto processor = makeWithAlpha();
        int asked = 0;
        processor->setSampleFolderChooser ([&] (const juce::String&, const juce::File&) {
            if (asked++ == 0)
            {
                change (*processor);
                processor->setCurrentProgram (betaProgram);
            }
            return juce::File();
        });
        processor->loadInstrument (-1, external.getFullPathName(), {}, false);
        ASSERT_TRUE (waitUntilIdle (*processor));
        EXPECT_EQ (asked, 1);
        expectBetaWith (*processor, changed, "superseded while it ran");
    }
}
