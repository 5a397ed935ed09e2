/*
 * Wraps a FileStream so that every read either gets the whole field or reports failure. A short
 * read, a missing terminator, or a size or position beyond the stream turns into false or no
 * value, and skip and seek never move past the stream's end.
 */
#include "engine/InstrumentFileReader.h"

#include <cstring>

#include "engine/platform/FileStream.h"

bool InstrumentFileReader::readBytes (void* destination, std::size_t numBytes)
{
    return stream.read (destination, numBytes) == numBytes;
}

bool InstrumentFileReader::readByte (std::uint8_t& value)
{
    return readBytes (&value, 1);
}

bool InstrumentFileReader::readInt32 (std::int32_t& value)
{
    std::uint8_t bytes[4];
    if (! readBytes (bytes, 4))
        return false;
    // The four bytes are copied in the machine's own byte order, with no swapping.
    std::memcpy (&value, bytes, 4);
    return true;
}

std::optional<std::string> InstrumentFileReader::readString (int maxBytes)
{
    std::string text;
    // A zero or negative limit gives no string before anything is read.
    if (maxBytes <= 0 || ! stream.readTerminated (&text, static_cast<std::size_t> (maxBytes)))
        return std::nullopt;
    return text;
}

bool InstrumentFileReader::skipString (int maxBytes)
{
    return maxBytes > 0 && stream.readTerminated (nullptr, static_cast<std::size_t> (maxBytes));
}

bool InstrumentFileReader::skip (std::int64_t numBytes)
{
    if (numBytes < 0 || numBytes > bytesLeft())
        return false;
    return stream.seek (stream.tell() + numBytes);
}

bool InstrumentFileReader::readCount (std::int32_t& count, std::int64_t minimumBytesEach)
{
    // The count is bounded by what the rest of the file could hold. For example, with 100 bytes
    // left and 20 bytes at least for each item, any count above 5 is refused.
    return readInt32 (count) && count >= 0 && count <= bytesLeft() / minimumBytesEach;
}

std::int64_t InstrumentFileReader::position() const
{
    return stream.tell();
}

bool InstrumentFileReader::seek (std::int64_t newPosition)
{
    // Positions from 0 up to the stream's size are allowed, so seeking to the very end succeeds.
    return newPosition >= 0 && newPosition <= stream.size() && stream.seek (newPosition);
}

std::int64_t InstrumentFileReader::bytesLeft() const
{
    return stream.bytesLeft();
}
