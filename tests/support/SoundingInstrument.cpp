/*
 * Writes a test instrument that sounds on every key: it renders one decaying sine tone, then gives
 * ZqxWriter one active group per entry of groupOutputs, each routed to that output and holding a
 * whole-sample zone that embeds the same tone.
 */
#include "tests/support/SoundingInstrument.h"

#include <cmath>

#include "tests/support/ZqxWriter.h"

void writeSoundingInstrument (const std::string& path, const std::string& name,
                              const std::vector<std::int32_t>& groupOutputs, std::uint64_t frames,
                              const std::function<void (ZInstrumentSettings&)>& instrument)
{
    std::vector<std::int16_t> tone (frames);
    for (std::size_t i = 0; i < tone.size(); ++i)
    {
        const double t = static_cast<double> (i) / 44100.0;
        // Peak 12000 stays inside 16-bit range, and the envelope is 12000 * e^-3, about 597, one
        // second (44,100 frames) in.
        tone[i] = static_cast<std::int16_t> (std::lround (12000.0 * std::exp (-3.0 * t) * std::sin (2.0 * 3.141592653589793 * 261.63 * t)));
    }

    ZqxWriter writer;
    writer.name (name).vendor ("Tansysoft").embedded (true);
    if (instrument)
        writer.instrumentSettings (instrument);

    for (std::size_t g = 0; g < groupOutputs.size(); ++g)
    {
        const auto output = groupOutputs[g];
        // Names count from 1, so groupOutputs[0] becomes "Group 1" with the sample path
        // "tone1.wav".
        writer.group ("Group " + std::to_string (g + 1))
            .groupSettings ([output] (ZGroupSettings& settings) {
                settings.active = 1;
                settings.outputBus = output;
            })
            .zone ("tone" + std::to_string (g + 1) + ".wav", wholeSample (frames))
            .embeddedSample (EmbeddedRecord::int16 (1, tone));
    }

    writer.write (path);
}
