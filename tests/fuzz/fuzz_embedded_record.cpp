// Opens arbitrary bytes as a sample record stored inside an instrument file and reads every frame.
#include <vector>

#include "engine/ZEmbeddedSoundFile.h"
#include "engine/platform/FileStream.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto container = openFileForReading (writeFuzzInput (data, size, ".rec"));
    if (container == nullptr)
        return 0;

    ZEmbeddedSoundFile record;
    // The file stream serves as the container and the record is read from its start; any open
    // failure ends the run before reading.
    if (! record.open ({}, container.get(), 0))
        return 0;

    const auto channels = static_cast<std::size_t> (record.channels());
    // Each buffer holds 512 interleaved frames, so its size follows the channel count that the
    // record reports.
    std::vector<std::int16_t> shorts (channels * 512);
    std::vector<float> floats (channels * 512);

    record.seekFrame (0);
    // A short block means the end was reached, which stops the loop.
    while (record.readInt16 (shorts.data(), 512) == 512) {}
    record.seekFrame (0);
    while (record.readFloat (floats.data(), 512) == 512) {}
    // Seeking three frames past the end and then reading covers a read that starts beyond the last
    // frame.
    record.seekFrame (record.frameCount() + 3);
    record.readInt16 (shorts.data(), 512);
    return 0;
}
