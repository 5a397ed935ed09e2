// Loads arbitrary bytes as an instrument file, probes its header, and plays a few notes through whatever loaded.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/ZInstrument.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/RecordingDelegate.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static RecordingDelegate delegate;
    static auto* engine = [] {
        auto* e = new ZInstrument();
        e->setDelegate (&delegate);
        e->setSampleRate (48000.0f);
        return e;
    }();

    const auto path = writeFuzzInput (data, size, ".zqx");
    std::string name;
    ZInstrument::readInstrumentHeader (path, name, false);

    if (! engine->loadFromFile (path))
        return 0;

    // Whatever the file holds, the output stays finite.
    std::vector<float> left (256), right (256);
    float* channels[] = { left.data(), right.data() };
    const auto checkFinite = [&] {
        for (const auto* channel : { &left, &right })
            for (const float x : *channel)
                if (! std::isfinite (x))
                    std::abort();
    };
    for (int note : { 0, 60, 127 })
        engine->pushMidi (0x90, 0, note, 100, 0);
    engine->renderBlock (channels, 2, 256);
    checkFinite();
    for (int note : { 0, 60, 127 })
        engine->pushMidi (0x80, 0, note, 0, 10);
    engine->renderBlock (channels, 2, 256);
    checkFinite();
    return 0;
}
