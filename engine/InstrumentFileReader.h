#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/SharedField.h"

class FileStream;

// Reads the fields of an instrument file in order. Every read either delivers the whole field or fails; the
// sizes and counts the file declares are checked against the bytes left, so nothing is allocated or looped over
// beyond what the file can hold.
class InstrumentFileReader
{
public:
    static constexpr int textBytes = 1024;
    static constexpr int layoutBytes = 52428800;

    explicit InstrumentFileReader (FileStream& source) : stream (source) {}

    bool readBytes (void* destination, std::size_t numBytes);
    bool readByte (std::uint8_t& value);
    bool readInt32 (std::int32_t& value);
    // A zero-terminated string of at most maxBytes bytes including its zero byte; none when there is no zero byte
    // within maxBytes or the file ends first.
    std::optional<std::string> readString (int maxBytes);
    // The same string passed over: false where readString gives none.
    bool skipString (int maxBytes);
    bool skip (std::int64_t numBytes);

    // A settings block, stored raw.
    template <typename Block>
    bool readBlock (Block& block)
    {
        std::uint8_t bytes[sizeof (Block)];
        if (! readBytes (bytes, sizeof (bytes)))
            return false;
        readSettingsBlock (block, bytes, sizeof (bytes));
        return true;
    }

    // A count or size field that must lie in 0 ... bytesLeft / minimumBytesEach.
    bool readCount (std::int32_t& count, std::int64_t minimumBytesEach);

    std::int64_t position() const;
    bool seek (std::int64_t position);
    std::int64_t bytesLeft() const;

    FileStream& getStream() noexcept { return stream; }

private:
    FileStream& stream;
};
