#pragma once

#include <cstdint>

// One queued MIDI message and the sample index within a block at which it acts.
struct ZMidiEvent
{
    std::uint8_t status = 0; // type in the high four bits, channel 0 to 15 in the low four
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::int32_t sampleOffset = 0;

    int type() const noexcept { return status & 0xF0; }
    int channel() const noexcept { return status & 0x0F; }
    bool isNoteOn() const noexcept { return type() == 0x90 && data2 > 0; }
    bool isNoteOff() const noexcept { return type() == 0x80 || (type() == 0x90 && data2 == 0); }
};
