/*
 * Tests the processor's audio side: which bus layouts it accepts and where group outputs land
 * among its 32 output channels. It also covers the meters, which MIDI messages reach the engine,
 * how tempo and time signature follow the host's play head, and that host calls made during a load
 * return without waiting. ScriptedPlayHead lets a test set what the play head reports for each
 * block, and noteOn builds a one-event MIDI buffer. Each test runs blocks through the fixture's
 * process helper and then reads samples, meter peaks and engine state.
 */
#include "tests/plugin/ProcessorFixture.h"

namespace
{
    class ScriptedPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            // With hasPosition false the play head reports nothing at all for the block.
            if (! hasPosition)
                return {};
            PositionInfo info;
            // A tempo of zero or less, or NaN, is left out of the position, and so is a time
            // signature when the denominator is zero or less; the numerator is always 3.
            if (bpm > 0.0)
                info.setBpm (bpm);
            if (denominator > 0)
                info.setTimeSignature (TimeSignature { 3, denominator });
            return info;
        }

        bool hasPosition = true;
        double bpm = 120.0;
        int denominator = 4;
    };

    juce::MidiBuffer noteOn (int note = 60, int position = 0)
    {
        juce::MidiBuffer midi;
        // MIDI channel 1, velocity 100.
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
        return midi;
    }
}

using CKVTProcess = ProcessorFixture;

TEST_F (CKVTProcess, AcceptsLayoutsWithAStereoMainBusOnly)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->getName(), "Tansy Sampler Player");
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    // 32 outputs: the stereo main bus plus the stereo aux buses, two channels each.
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 32);
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());

    struct Case
    {
        const char* name;
        juce::AudioChannelSet main, aux;
        bool supported;
    };

    // The main bus must be stereo; the aux buses are accepted in any of these sets, including
    // disabled.
    const Case cases[] {
        { "all stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { "aux disabled", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), true },
        { "aux mono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), true },
        { "aux 5.1", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1(), true },
        { "main mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        { "main disabled", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
        { "main 5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::stereo(), false },
    };

    for (const auto& c : cases)
    {
        auto layout = processor->getBusesLayout();
        layout.outputBuses.getReference (0) = c.main;
        // Every aux bus is given the same set.
        for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
            layout.outputBuses.getReference (bus) = c.aux;
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

TEST_F (CKVTProcess, GroupPairsReachTheirBusesAndRaiseTheMeters)
{
    // Groups routed to outputs 1 and 15, which are expected on channels 2 and 3 and on 30 and 31.
    addInstrument ("Routed.zqx", "Routed", { 1, 15 });
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));
    ASSERT_TRUE (processor->didLastLoadSucceed());

    // The note starts in the first block; the second one holds it throughout.
    juce::AudioBuffer<float> buffer (32, 512);
    auto midi = noteOn();
    process (*processor, buffer, midi);
    // The processor consumes the MIDI buffer it is given.
    EXPECT_TRUE (midi.isEmpty());
    // Clears the first block's peaks, so the meters below reflect only the held note in the second
    // block.
    processor->clearMeterPeaks();
    juce::MidiBuffer noMidi;
    process (*processor, buffer, noMidi);

    for (int channel = 0; channel < 32; ++channel)
    {
        // Channels 0 to 3 and 30 to 31 carry sound; every other channel must be silent.
        const bool sounding = channel < 4 || channel >= 30;
        const float peak = buffer.getMagnitude (channel, 0, 512);
        EXPECT_EQ (peak > 0.0f, sounding) << channel;
        EXPECT_EQ (processor->getMeterPeak (channel), peak) << channel;
    }

    float evenMax = 0.0f, oddMax = 0.0f;
    for (int channel = 0; channel < 32; ++channel)
        (channel % 2 == 0 ? evenMax : oddMax) = juce::jmax (channel % 2 == 0 ? evenMax : oddMax, buffer.getMagnitude (channel, 0, 512));
    // Meter 32 is the highest peak of the even (left) channels and 33 of the odd (right) ones; 34
    // and -1 are outside the meters and read 0.
    EXPECT_EQ (processor->getMeterPeak (32), evenMax);
    EXPECT_EQ (processor->getMeterPeak (33), oddMax);
    EXPECT_EQ (processor->getMeterPeak (34), 0.0f);
    EXPECT_EQ (processor->getMeterPeak (-1), 0.0f);

    // Peaks only rise until cleared; offline rendering leaves them alone.
    const float mainPeak = processor->getMeterPeak (0);
    juce::MidiBuffer none;
    juce::AudioBuffer<float> quiet (32, 64);
    processor->setNonRealtime (true);
    processor->clearMeterPeaks();
    process (*processor, quiet, none);
    EXPECT_EQ (processor->getMeterPeak (0), 0.0f);
    processor->setNonRealtime (false);
    EXPECT_GT (mainPeak, 0.0f);
}

TEST_F (CKVTProcess, DisabledBusesTakeNoChannelsAndLeaveOthersInPlace)
{
    addInstrument ("Routed.zqx", "Routed", { 1, 2 });
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));

    // Main and Aux 2 only: Aux 1's pair goes nowhere, Aux 2's lands in channels 2 and 3.
    auto layout = processor->getBusesLayout();
    for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
        layout.outputBuses.getReference (bus) = juce::AudioChannelSet::disabled();
    // Bus index 2 is Aux 2; the main bus stays stereo.
    layout.outputBuses.getReference (2) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (44100.0, 512);
    ASSERT_EQ (processor->getTotalNumOutputChannels(), 4);

    juce::AudioBuffer<float> buffer (4, 512);
    auto midi = noteOn();
    process (*processor, buffer, midi);
    // Filling the channels with 9 shows that the next block replaces the buffer's contents: a
    // level below 2 cannot include the old samples.
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 9.0f, 512);
    juce::MidiBuffer noMidi;
    process (*processor, buffer, noMidi);

    for (int c = 0; c < 4; ++c)
    {
        EXPECT_GT (buffer.getMagnitude (c, 0, 512), 0.0f) << c;
        EXPECT_LT (buffer.getMagnitude (c, 0, 512), 2.0f) << c;
    }
    // Meters keep their full 32-channel numbering: 2 is Aux 1's left channel, now disabled, and 4
    // is Aux 2's left channel.
    EXPECT_EQ (processor->getMeterPeak (2), 0.0f);
    EXPECT_GT (processor->getMeterPeak (4), 0.0f);
}

TEST_F (CKVTProcess, OnlyShortMidiReachesTheEngine)
{
    addInstrument ("Alpha.zqx", "Alpha");
    auto processor = makeProcessor();
    ASSERT_TRUE (waitUntilIdle (*processor));

    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        bool sounds;
    };

    const juce::uint8 sysexData[] { 0x7E, 0x7F, 0x09, 0x01 };
    const Case cases[] {
        { "note on", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true },
        { "system exclusive", juce::MidiMessage::createSysExMessage (sysexData, 4), false },
        { "program change", juce::MidiMessage::programChange (1, 3), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // All notes off, then a 44100-sample silent block, so each case starts with nothing still
        // sounding.
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        juce::MidiBuffer clear = midi;
        process (*processor, buffer, clear);
        juce::AudioBuffer<float> fade (2, 44100);
        juce::MidiBuffer none;
        process (*processor, fade, none);

        juce::MidiBuffer events;
        // Placed at sample 10 so that sound can be checked to start no earlier than the event.
        events.addEvent (c.message, 10);
        process (*processor, buffer, events);
        EXPECT_EQ (buffer.getMagnitude (0, 0, 512) > 0.0f, c.sounds) << c.name;
        EXPECT_EQ (buffer.getMagnitude (0, 0, 10), 0.0f) << c.name;  // nothing before the event's position
        EXPECT_TRUE (events.isEmpty()) << c.name;
    }
}

TEST_F (CKVTProcess, TempoFollowsThePlayHeadBeyondATenthOfABeat)
{
    auto processor = makeProcessor();
    ScriptedPlayHead playHead;
    processor->setPlayHead (&playHead);
    auto& engine = processor->getEngine();

    struct Step
    {
        bool hasPosition;
        double bpm;
        int denominator;
        float expectedTempo;
        int expectedDenominator;
    };

    // A tempo within a tenth of a beat per minute of the current one is ignored (120.05), while
    // 120.2 is followed; a missing time signature gives 4, a missing or NaN tempo gives 120 even
    // after 90, and a missing position keeps the previous values.
    const Step steps[] {
        { true, 120.0, 4, 120.0f, 4 },
        { true, 120.05, 4, 120.0f, 4 },
        { true, 120.2, 4, 120.2f, 4 },
        { true, 120.2, 8, 120.2f, 8 },
        { true, 90.0, 0, 90.0f, 4 },      // no time signature: 4
        { true, 0.0, 4, 120.0f, 4 },      // no tempo: 120
        { false, 60.0, 2, 120.0f, 4 },    // no position: nothing changes
        { true, std::numeric_limits<double>::quiet_NaN(), 4, 120.0f, 4 },
    };

    juce::AudioBuffer<float> buffer (2, 64);
    for (const auto& s : steps)
    {
        playHead.hasPosition = s.hasPosition;
        playHead.bpm = s.bpm;
        playHead.denominator = s.denominator;
        juce::MidiBuffer none;
        process (*processor, buffer, none);
        EXPECT_FLOAT_EQ (engine.getTempo(), s.expectedTempo) << s.bpm << "/" << s.denominator;
        EXPECT_EQ (engine.getTimeSigDenominator(), s.expectedDenominator) << s.bpm << "/" << s.denominator;
    }
    // The play head is a local declared after the processor and is destroyed before it, so it must
    // be detached first.
    processor->setPlayHead (nullptr);
}

TEST_F (CKVTProcess, HostCallsDuringALoadNeitherWaitNorLoseTheSampleRate)
{
    for (int i = 0; i < 2; ++i)
        addInstrument ("Big " + juce::String (i) + ".zqx", "Big", { 0, 1, 2, 3 }, 441000);

    auto processor = makeProcessor();
    // Starts a long load of the second instrument.
    processor->setCurrentProgram (1);

    // While the load runs: the audio thread gets silence at once, reset and prepareToPlay return.
    juce::AudioBuffer<float> buffer (32, 256);
    // Each block and reset must return while the load runs; the blocks come back silent.
    for (int i = 0; i < 20; ++i)
    {
        auto midi = noteOn();
        process (*processor, buffer, midi);
        processor->reset();
    }
    processor->prepareToPlay (48000.0, 256);

    ASSERT_TRUE (waitUntilIdle (*processor, 60000));
    EXPECT_TRUE (processor->didLastLoadSucceed());
    // The rate passed during the load is applied to the engine once the load has finished.
    EXPECT_EQ (processor->getEngine().getSampleRate(), 48000.0f);
}
