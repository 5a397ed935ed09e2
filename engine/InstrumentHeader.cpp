/*
 * Reads an instrument file's name or vendor and its accent colour without loading the rest of the
 * file. It also resolves sample paths with the platform's separator and reads bounded
 * zero-terminated strings from a stream.
 */
#include "engine/InstrumentFileReader.h"
#include "engine/SamplePath.h"
#include "engine/ZInstrument.h"
#include "engine/platform/NativePath.h"

#include <cstring>

std::uint32_t ZInstrument::readInstrumentHeader (const std::string& path, std::string& out, bool wantVendor)
{
    auto stream = openFileForReading (path);
    // Every failure returns 0, and out is changed only once both strings have been read.
    if (stream == nullptr)
        return 0;

    InstrumentFileReader reader (*stream);
    char magic[4];
    std::int32_t version = 0;
    std::uint8_t embedded = 0;
    if (! reader.readBytes (magic, 4) || std::memcmp (magic, "ZQX ", 4) != 0)
        return 0;
    // Unlike the loader, this accepts any version number.
    if (! reader.readInt32 (version) || ! reader.readByte (embedded))
        return 0;

    const auto instrumentName = reader.readString (InstrumentFileReader::textBytes);
    if (! instrumentName)
        return 0;
    const auto instrumentVendor = reader.readString (InstrumentFileReader::textBytes);
    if (! instrumentVendor)
        return 0;
    out = wantVendor ? *instrumentVendor : *instrumentName;

    // A plain stream read is used so that a file ending inside the block still gives a colour. The
    // block is first set from zeros and then from the got bytes, which may be fewer than the
    // block's size.
    std::uint8_t bytes[sizeof (ZInstrumentSettings)] = {};
    const auto got = stream->read (bytes, sizeof (bytes));
    ZInstrumentSettings block;
    std::uint8_t zeros[sizeof (ZInstrumentSettings)] = {};
    readSettingsBlock (block, zeros, sizeof (zeros));
    readSettingsBlock (block, bytes, got);
    return block.accentColour;
}

std::string ZInstrument::resolveSamplePath (const std::string& samplePath, const std::string& instrumentPath)
{
    return resolveSamplePathWith (samplePath, instrumentPath, nativePathSeparator);
}

std::optional<std::string> ZInstrument::readZeroTerminatedString (FileStream& stream, int maxBytes)
{
    return InstrumentFileReader (stream).readString (maxBytes);
}
