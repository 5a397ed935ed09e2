#include <string>

#include "engine/ZInstrument.h"
#include "tests/fuzz/FuzzInput.h"

// Any bytes as an instrument file: the header probe and a full load into one engine.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static ZInstrument engine;
    const auto path = writeFuzzInput (data, size, ".zqx");
    std::string text;
    ZInstrument::readInstrumentHeader (path, text, false);
    engine.loadFromFile (path);
    return 0;
}
