#include <vector>

#include "engine/ZEmbeddedSoundFile.h"
#include "engine/platform/FileStream.h"
#include "tests/fuzz/FuzzInputFile.h"

// Any bytes as a container holding one sample record at offset 0, read in both sample widths.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto path = writeFuzzInput (data, size, ".rec");
    auto container = openFileForReading (path);
    if (container == nullptr)
        return 0;

    ZEmbeddedSoundFile reader;
    if (! reader.open ({}, container.get(), 0))
        return 0;

    const auto frames = reader.frameCount();
    const auto samples = static_cast<std::size_t> (frames) * static_cast<std::size_t> (reader.channels());
    std::vector<std::int16_t> ints (samples);
    std::vector<float> floats (samples);
    reader.seekFrame (0);
    reader.readInt16 (ints.data(), frames);
    reader.seekFrame (0);
    reader.readFloat (floats.data(), frames);
    return 0;
}
