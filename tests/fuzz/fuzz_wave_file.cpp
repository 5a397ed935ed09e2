#include <vector>

#include "engine/ZWaveFile.h"
#include "tests/fuzz/FuzzInputFile.h"

// Any bytes as a WAV file: open, then read everything it claims to hold in both sample widths.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto path = writeFuzzInput (data, size, ".wav");
    ZWaveFile reader;
    if (! reader.open (path, nullptr, 0))
        return 0;

    const auto frames = reader.frameCount();
    const auto samples = static_cast<std::size_t> (frames) * static_cast<std::size_t> (reader.channels());
    std::vector<std::int16_t> ints (samples);
    std::vector<float> floats (samples);
    reader.seekFrame (0);
    reader.readInt16 (ints.data(), frames);
    reader.seekFrame (frames / 2);
    reader.readFloat (floats.data(), frames - frames / 2);
    reader.close();
    reader.ensureOpen();
    return 0;
}
