// Opens arbitrary bytes as a WAV file and reads every frame as 16-bit and as float, and around the loop.
#include <vector>

#include "engine/ZWaveFile.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    ZWaveFile wave;
    if (! wave.open (writeFuzzInput (data, size, ".wav"), nullptr, 0))
        return 0;

    const auto channels = static_cast<std::size_t> (wave.channels());
    std::vector<std::int16_t> shorts (channels * 512);
    std::vector<float> floats (channels * 512);

    wave.seekFrame (0);
    while (wave.readInt16 (shorts.data(), 512) == 512) {}
    wave.seekFrame (0);
    while (wave.readFloat (floats.data(), 512) == 512) {}

    if (wave.hasLoop())
    {
        wave.seekFrame (wave.loopStart());
        wave.readFloat (floats.data(), 512);
        wave.seekFrame (wave.loopEnd());
        wave.readInt16 (shorts.data(), 512);
    }
    wave.seekFrame (wave.frameCount() + 7);
    wave.readFloat (floats.data(), 512);
    wave.close();
    return 0;
}
