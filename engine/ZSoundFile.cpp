/*
 * Implements ZSoundFile's two non-virtual members: writeRaw serialises a sound as a fixed header
 * followed by its samples, and fileName cuts out the last path component and remembers it.
 */
#include "engine/ZSoundFile.h"

#include <ostream>
#include <vector>

#include "engine/platform/NativePath.h"

namespace
{
void putLittleEndian (std::ostream& output, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        output.put (static_cast<char> ((value >> (8 * i)) & 0xffu));
}
} // namespace

void ZSoundFile::writeRaw (std::ostream& output, int bytesPerSampleToWrite)
{
    // Any other width writes nothing, not even the header.
    if (bytesPerSampleToWrite != 2 && bytesPerSampleToWrite != 4)
        return;

    // A header of 24 bytes, all little-endian: bytes per sample, sample rate and channels, then a
    // zero word and the 64-bit frame count.
    putLittleEndian (output, static_cast<std::uint32_t> (bytesPerSampleToWrite), 4);
    putLittleEndian (output, static_cast<std::uint32_t> (sampleRate()), 4);
    putLittleEndian (output, static_cast<std::uint32_t> (channels()), 4);
    putLittleEndian (output, 0, 4);
    putLittleEndian (output, frameCount(), 8);

    // A closed reader is opened only for this write and closed afterwards. If that open fails, the
    // header stays written and no samples follow it.
    const bool openedHere = ! isOpen();
    if (openedHere && ! open (path(), nullptr, 0))
        return;

    seekFrame (0);
    const auto samples = static_cast<std::size_t> (frameCount()) * static_cast<std::size_t> (channels());
    if (bytesPerSampleToWrite == 2)
    {
        std::vector<std::int16_t> data (samples);
        readInt16 (data.data(), frameCount());
        for (auto v : data)
            putLittleEndian (output, static_cast<std::uint16_t> (v), 2);
    }
    else
    {
        std::vector<float> data (samples);
        readFloat (data.data(), frameCount());
        // Float samples go out as raw bytes in the host's byte order, while the 16-bit path writes
        // each value little-endian.
        output.write (reinterpret_cast<const char*> (data.data()), static_cast<std::streamsize> (samples * sizeof (float)));
    }

    if (openedHere)
        close();
}

std::string ZSoundFile::fileName()
{
    const auto full = path();
    // A backslash always counts as a separator, besides the native ones. If none is found the
    // cached answer is kept.
    const auto cut = full.find_last_of (std::string ("\\") + nativePathSeparators);
    if (cut != std::string::npos)
        fileNameCache = full.substr (cut + 1);
    return fileNameCache;
}
