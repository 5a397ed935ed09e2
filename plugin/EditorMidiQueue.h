#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include <juce_core/juce_core.h>

// Incoming notes, controllers and pitch bends handed from the audio thread to the editor, which shows them on its
// keyboard and note buttons. The audio thread never touches the editor itself: it only writes here, without locks
// or allocation, and only while an editor has asked for the messages. The message thread reads them.
class EditorMidiQueue
{
public:
    static constexpr int capacity = 1024;

    struct Message
    {
        std::uint8_t bytes[3] {};
        int numBytes = 0;
    };

    // Set by the editor while it is visible; nothing is queued otherwise.
    void setWanted (bool shouldQueue) noexcept;
    bool isWanted() const noexcept { return wanted.load (std::memory_order_relaxed); }

    // Audio thread. Queues a message whose status is a note off, note on, controller or pitch bend; others, and
    // messages that do not fit, are dropped.
    void push (const std::uint8_t* data, int numBytes) noexcept;

    // Message thread. Hands every queued message to the callback, oldest first.
    void drain (const std::function<void (const Message&)>& callback);

private:
    std::atomic<bool> wanted { false };
    juce::AbstractFifo fifo { capacity };
    std::array<Message, capacity> messages {};
};
