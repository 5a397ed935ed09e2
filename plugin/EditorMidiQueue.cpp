/*
 * Passes note, controller and pitch-bend messages from the audio thread to the message thread
 * through a fixed ring of message slots. push filters by status and copies the bytes into the one
 * slot that the JUCE FIFO hands out. drain passes every ready slot to a callback and then frees
 * them.
 */
#include "plugin/EditorMidiQueue.h"

void EditorMidiQueue::setWanted (bool shouldQueue) noexcept
{
    wanted.store (shouldQueue, std::memory_order_relaxed);
}

void EditorMidiQueue::push (const std::uint8_t* data, int numBytes) noexcept
{
    if (! isWanted() || data == nullptr || numBytes < 1 || numBytes > 3)
        return;

    // Only the status nibble is tested, so every channel passes: 0x93 masks to 0x90, a note on.
    const auto kind = data[0] & 0xF0;
    if (kind != 0x80 && kind != 0x90 && kind != 0xB0 && kind != 0xE0)
        return;

    // When the FIFO is full the scope has no slot and the message is dropped. The slot is
    // published only when the scope ends, after it has been filled.
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return;

    auto& message = messages[static_cast<std::size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    message.numBytes = numBytes;
    // Unused bytes are zeroed so that a reused slot shows nothing of an older message.
    for (int i = 0; i < 3; ++i)
        message.bytes[i] = i < numBytes ? data[i] : std::uint8_t { 0 };
}

void EditorMidiQueue::drain (const std::function<void (const Message&)>& callback)
{
    // The slots stay reserved until this scope ends, so push cannot overwrite one while the
    // callback reads it.
    const auto scope = fifo.read (fifo.getNumReady());
    for (int i = 0; i < scope.blockSize1; ++i)
        callback (messages[static_cast<std::size_t> (scope.startIndex1 + i)]);
    for (int i = 0; i < scope.blockSize2; ++i)
        callback (messages[static_cast<std::size_t> (scope.startIndex2 + i)]);
}
