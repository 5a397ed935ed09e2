/*
 * Sets an engine's storage and velocity settings and builds ZZone objects from WAV files written
 * into a TempDir. Also produces sample data whose values identify their source frame or follow a
 * smooth curve. Set the engine's settings before calling makeUnityZone, because the zone is
 * constructed against the engine.
 */
#include "tests/support/VoiceTestZones.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ZInstrument.h"
#include "engine/ZZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"

void setEngineStorage (ZInstrument& engine, bool diskStreaming, bool int16Samples, int streamBufferFrames)
{
    engine.settings.diskStreaming = diskStreaming ? 1 : 0;
    engine.settings.use16BitSamples = int16Samples ? 1 : 0;
    engine.settings.streamBufferFrames = streamBufferFrames;
}

void setUnityVelocity (ZInstrument& engine)
{
    engine.settings.velocityFloorDb = 0;
    engine.settings.velocityOffsetDb = 0;
}

std::unique_ptr<ZZone> makeUnityZone (ZInstrument& engine, const TempDir& dir, const std::string& fileName,
                                      const WavWriter& wav, const std::function<void (ZZone&)>& edit)
{
    const auto path = dir.file (fileName);
    wav.write (path);
    // The zone opens the file just written. A failed open is recorded as a test failure, but the
    // zone is still configured and returned.
    auto zone = std::make_unique<ZZone> (engine, path, nullptr, 0);
    EXPECT_TRUE (zone->isOpened()) << fileName;

    auto& s = zone->settings;
    s.attackMs = 0.0f;
    s.decayMs = 0.0f;
    s.sustainDb = 0.0f;
    s.gainDb = 0.0f;
    s.pan = 0.0f;
    s.keyLow = 0;
    s.keyHigh = 127;
    s.velocityLow = 0;
    s.velocityHigh = 127;

    // edit runs after the unity defaults and before finishLoading, so its changes are in place
    // when loading completes and the envelope is rebuilt.
    if (edit)
        edit (*zone);

    zone->finishLoading();
    zone->updateEnvelope();
    return zone;
}

std::vector<std::int64_t> frameIndexSamples (std::size_t frames, int channels)
{
    std::vector<std::int64_t> out;
    out.reserve (frames * static_cast<std::size_t> (channels));
    for (std::size_t i = 0; i < frames; ++i)
    {
        // Casting through uint16 to int16 wraps: frame 40000 stores -25536. On the right channel
        // ~i gives -1 - i, so frame 0 holds -1 there.
        out.push_back (static_cast<std::int16_t> (static_cast<std::uint16_t> (i)));
        if (channels == 2)
            out.push_back (static_cast<std::int16_t> (static_cast<std::uint16_t> (~i)));
    }
    return out;
}

std::vector<std::int64_t> curvedSamples (std::size_t frames, int channels)
{
    std::vector<std::int64_t> out;
    out.reserve (frames * static_cast<std::size_t> (channels));
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double x = static_cast<double> (i);
        // The left channel stays within ±20000 and the right within ±15000, both inside 16-bit
        // range. A fast sine under a slow cosine gives steady curvature.
        out.push_back (static_cast<std::int64_t> (std::lround (20000.0 * std::sin (x * 0.37) * std::cos (x * 0.011))));
        if (channels == 2)
            out.push_back (static_cast<std::int64_t> (std::lround (15000.0 * std::cos (x * 0.23))));
    }
    return out;
}
