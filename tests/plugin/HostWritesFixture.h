#pragma once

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
namespace hostwrites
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

    inline BetaSettings settingsOf (const ZInstrumentSettings& instrument, const ZGroupSettings& group1, const ZGroupSettings& group2)
    {
        return { instrument.gainDb.load(), instrument.pan.load(), instrument.delayMix.load(), group1.gainDb.load(),
                 group2.gainDb.load() };
    }

    inline std::optional<ZInstrumentSettings> savedInstrument (const juce::MemoryBlock& state)
    {
        const auto split = PluginStateBlock::split (state.getData(), state.getSize());
        const auto parsed = split ? PluginStateBlock::parseSettings (split->settingsPart) : std::nullopt;
        if (! parsed)
            return std::nullopt;
        ZInstrumentSettings instrument;
        readSettingsBlock (instrument, parsed->instrument, PluginStateBlock::instrumentBytes);
        return instrument;
    }

    inline std::optional<BetaSettings> savedSettings (const juce::MemoryBlock& state)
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
} // namespace hostwrites

using namespace hostwrites;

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

