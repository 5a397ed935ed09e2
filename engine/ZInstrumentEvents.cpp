/*
 * Queues MIDI from any thread and plays it at sample positions inside the render loop. pushMidi
 * checks the data bytes, stamps an offset and appends the event to incomingEvents under
 * eventMutex. At a block's first frame dispatchEvents swaps the queues, then hands events to
 * dispatchEvent in order once their offset is reached. dispatchEvent records controller values,
 * updates the active groups, triggers or releases voices, and then handles controllers, pressure,
 * program and pitch bend. The queue is bounded and extra events are dropped.
 */
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/ZInstrument.h"
#include "engine/platform/Clock.h"

namespace
{
// Types whose second data byte is a value (velocity, pressure, controller value, pitch-bend high bits).
bool carriesSecondDataByte (int type)
{
    return type == 0x80 || type == 0x90 || type == 0xA0 || type == 0xB0 || type == 0xE0;
}
} // namespace

void ZInstrument::pushMidi (int type, int channel, int data1, int data2, std::int32_t offset)
{
    // data1 must always be 0 to 127; data2 is checked only for the listed types. The channel is
    // not masked.
    if (data1 < 0 || data1 > 127 || (carriesSecondDataByte (type & 0xF0) && (data2 < 0 || data2 > 127)))
        return;

    ZMidiEvent event;
    event.status = static_cast<std::uint8_t> (type | channel);
    event.data1 = static_cast<std::uint8_t> (data1);
    event.data2 = static_cast<std::uint8_t> (data2);
    event.sampleOffset = offset;

    platform::ScopedLock lock (eventMutex);
    // An offset of -1 means now. Example: 5 ms after the block start at 48000 Hz gives 240.
    if (offset == -1)
    {
        // Elapsed time since the current block took its events, in samples; kept within 0 ... INT32_MAX so the
        // conversion is defined however long ago that was.
        const double elapsed = (platform::nowMilliseconds() - blockStartTime) * static_cast<double> (sampleRate) / 1000.0;
        event.sampleOffset = static_cast<std::int32_t> (std::clamp (std::trunc (elapsed), 0.0, static_cast<double> (INT32_MAX)));
    }
    // When the queue is full the event is dropped without notice.
    if (incomingEvents.size() < eventQueueCapacity)
        incomingEvents.push_back (event);
}

void ZInstrument::pushRawMidi (const std::uint8_t bytes[3], std::int32_t offset)
{
    pushMidi (bytes[0] & 0xF0, bytes[0] & 0x0F, bytes[1], bytes[2], offset);
}

void ZInstrument::dispatchEvents (int sampleIndex, bool flushAll)
{
    // New events are taken only at sampleIndex 0, so every block must begin its dispatching there.
    if (sampleIndex == 0)
    {
        // Both vectors keep eventQueueCapacity, so the exchange allocates nothing.
        platform::ScopedLock lock (eventMutex);
        blockStartTime = platform::nowMilliseconds();
        pendingEvents.swap (incomingEvents);
        incomingEvents.clear();
        nextEventIndex = 0;
    }

    while (nextEventIndex < pendingEvents.size())
    {
        const ZMidiEvent event = pendingEvents[nextEventIndex];
        // The unsigned compare makes other negative offsets look huge, so they wait for flushAll.
        // Example: an event at 100 waits while sampleIndex is below 100.
        if (static_cast<std::uint32_t> (event.sampleOffset) > static_cast<std::uint32_t> (sampleIndex) && ! flushAll)
            return;
        ++nextEventIndex;
        dispatchEvent (event);
    }

    // Reached only once every event has been dispatched.
    pendingEvents.clear();
    nextEventIndex = 0;
}

std::uint8_t ZInstrument::getControllerValue (int number) const noexcept
{
    if (number < 0 || number > 127)
        return 0;
    return controllerValues[static_cast<std::size_t> (number)].load (std::memory_order_relaxed);
}

void ZInstrument::dispatchEvent (const ZMidiEvent& event)
{
    const int type = event.type();
    // The mask keeps data1 within the 128-entry arrays.
    const auto note = static_cast<std::size_t> (event.data1 & 0x7F);

    // Stored before any handling, so getControllerValue already shows the new value.
    if (type == 0xB0)
        controllerValues[note].store (event.data2, std::memory_order_relaxed);

    updateActiveGroups (event);

    // Triggering never changes the active list, so it can be walked while zones start.
    for (ZGroup* group : activeGroups)
    {
        if (event.isNoteOn())
        {
            // Release-trigger groups start nothing at note-on but still record the velocity and
            // time their note-off needs. These are recorded only while some group is active.
            if (group->settings.releaseTrigger == 0)
                triggerZones (group, event);
            noteVelocity[note] = event.data2;
            noteOnTime[note] = platform::nowMilliseconds();
        }
        else if (event.isNoteOff() && group->settings.releaseTrigger != 0 && ! sustainPedal)
        {
            triggerReleaseZones (group, event);
        }
    }

    if (event.isNoteOff())
    {
        // channel + 1 matches the tag numbering of triggerZones.
        releaseNote (event.data1, static_cast<std::uint8_t> (event.channel() + 1));
        return;
    }

    switch (type)
    {
        case 0xA0:
            if (settings.lfoSource == 2)
                settings.lfoDepth = static_cast<float> (event.data2) / 127.0f;
            break;
        case 0xB0:
            handleController (event.data1, event.data2);
            break;
        case 0xC0:
            programNumber.store (event.data1, std::memory_order_relaxed);
            break;
        case 0xE0:
        {
            // 14-bit bend: 8192 gives 0, 0 gives -1, and 16383 gives about +0.9999, scaled by the
            // bend range in semitones.
            const int value = event.data2 * 128 + event.data1;
            const float bend = value == 8192 ? 0.0f : static_cast<float> (value) / 8192.0f - 1.0f;
            pitchRatioTarget = semitonesToRatio (static_cast<float> (pitchBendRange) * bend);
            break;
        }
        default:
            break;
    }
}
