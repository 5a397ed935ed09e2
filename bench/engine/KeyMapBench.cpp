// Cost of entering zones in a group's key map while an instrument loads, reported as the counter "vsOneRebuild":
// the time to add every zone one by one relative to a single full rebuild of the same group's map, measured in
// this run. Adding must stay near one rebuild as the zone count grows (a full rebuild per zone would grow with it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavWriter.h"

namespace
{
struct Fixture
{
    TempDir dir;
    std::string path = dir.file ("s.wav");
    ZInstrument engine;

    Fixture()
    {
        WavWriter().samples (constantSamples (32, 1, 100)).write (path);
        engine.settings.diskStreaming = 0;
    }

    // Zones of one to three keys over a velocity layer, like a multi-sampled instrument.
    std::vector<ZZone*> makeZones (int count)
    {
        std::mt19937 random (5);
        std::uniform_int_distribution<int> key (0, 125), width (0, 2), layer (0, 3);
        std::vector<ZZone*> zones;
        for (int i = 0; i < count; ++i)
        {
            auto* zone = new ZZone (engine, path, nullptr, 0);
            const int low = key (random), l = layer (random);
            zone->settings.keyLow = low;
            zone->settings.keyHigh = low + width (random);
            zone->settings.velocityLow = l * 32;
            zone->settings.velocityHigh = l * 32 + 31;
            zones.push_back (zone);
        }
        return zones;
    }
};

double seconds (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void addZonesToKeyMap (benchmark::State& state)
{
    Fixture fixture;
    const int count = static_cast<int> (state.range (0));
    double adding = 0.0, rebuilding = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        fixture.engine.clear();
        ZGroup* group = fixture.engine.addGroup ("g");
        const auto zones = fixture.makeZones (count);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        for (auto* zone : zones)
            group->addZone (zone);
        adding += seconds (start);

        state.PauseTiming();
        const auto rebuildStart = std::chrono::steady_clock::now();
        group->rebuildKeyMap();
        rebuilding += seconds (rebuildStart);
        state.ResumeTiming();
    }

    state.counters["vsOneRebuild"] = adding / rebuilding;
}
} // namespace

BENCHMARK (addZonesToKeyMap)->Arg (100)->Arg (1000)->Arg (3000)->Unit (benchmark::kMillisecond);
