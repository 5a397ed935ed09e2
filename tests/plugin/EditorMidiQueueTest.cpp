/*
 * Tests EditorMidiQueue, which keeps MIDI messages for the editor only while setWanted (true)
 * holds and is emptied through drain into a callback. The helper turns each drained message into a
 * byte vector. The tests check which message kinds pass and in what order, that a full queue drops
 * new messages without blocking, and that processBlock queues only for a wanting editor in
 * realtime.
 */
#include "tests/plugin/ProcessorFixture.h"

#include "plugin/EditorMidiQueue.h"

namespace
{
    std::vector<std::vector<std::uint8_t>> drained (EditorMidiQueue& queue)
    {
        std::vector<std::vector<std::uint8_t>> out;
        queue.drain ([&] (const EditorMidiQueue::Message& m) { out.emplace_back (m.bytes, m.bytes + m.numBytes); });
        return out;
    }
}

TEST (EditorMidiQueue, KeepsNotesControllersAndPitchBendInOrder)
{
    EditorMidiQueue queue;
    const std::vector<std::vector<std::uint8_t>> sent {
        { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB3, 1, 64 }, { 0xE0, 0, 64 },
        { 0xC0, 5 },            // program change
        { 0xD0, 40 },           // channel pressure
        { 0xA0, 60, 10 },       // key pressure
        { 0xF0, 0x7E, 0xF7 },   // short system exclusive
        { 0x91, 61, 90 },
    };

    for (const auto& m : sent)
        queue.push (m.data(), static_cast<int> (m.size()));
    // Pushes made before setWanted are dropped, not held for later.
    EXPECT_TRUE (drained (queue).empty());  // nobody asked for them

    queue.setWanted (true);
    for (const auto& m : sent)
        queue.push (m.data(), static_cast<int> (m.size()));

    // Of the nine messages only note off, note on, controller and pitch bend come through, in the
    // order sent.
    const std::vector<std::vector<std::uint8_t>> expected { { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xB3, 1, 64 },
                                                            { 0xE0, 0, 64 }, { 0x91, 61, 90 } };
    EXPECT_EQ (drained (queue), expected);
    EXPECT_TRUE (drained (queue).empty());
}

TEST (EditorMidiQueue, DropsWhatDoesNotFitWithoutBlocking)
{
    EditorMidiQueue queue;
    queue.setWanted (true);
    // Three times the capacity is pushed with no drain in between.
    for (int i = 0; i < 3 * EditorMidiQueue::capacity; ++i)
    {
        const std::uint8_t note[3] { 0x90, static_cast<std::uint8_t> (i % 128), 100 };
        queue.push (note, 3);
    }

    const auto out = drained (queue);
    ASSERT_FALSE (out.empty());
    // The queue holds fewer than capacity messages once full.
    EXPECT_LT (out.size(), static_cast<std::size_t> (EditorMidiQueue::capacity));
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ (out[i][1], i % 128) << i;  // the oldest are kept

    const std::uint8_t after[3] { 0x80, 1, 0 };
    queue.push (after, 3);
    // After a drain there is room again, so a new message is kept.
    EXPECT_EQ (drained (queue).size(), 1u);
}

using CKVTEditorMidi = ProcessorFixture;

TEST_F (CKVTEditorMidi, ProcessBlockQueuesOnlyForAWantingRealtimeEditor)
{
    auto processor = makeProcessor();
    auto& queue = processor->getEditorMidiQueue();

    struct Case
    {
        const char* name;
        bool wanted, offline;
        std::size_t expected;
    };

    // Two of the four events are expected in the editor case, the note-on and the pitch wheel,
    // since sysex and program change do not pass.
    const Case cases[] { { "no editor", false, false, 0 }, { "editor", true, false, 2 }, { "offline", true, true, 0 } };

    const juce::uint8 sysex[] { 0x7E, 0x7F, 0x09, 0x01 };
    for (const auto& c : cases)
    {
        queue.setWanted (c.wanted);
        processor->setNonRealtime (c.offline);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, 4), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1);
        midi.addEvent (juce::MidiMessage::programChange (1, 2), 2);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 3);
        juce::AudioBuffer<float> buffer (2, 64);
        process (*processor, buffer, midi);

        EXPECT_EQ (drained (queue).size(), c.expected) << c.name;
    }
    // Puts the processor back to realtime after the offline case.
    processor->setNonRealtime (false);
}
