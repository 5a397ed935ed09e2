/*
 * Tests OutputBusMap, which maps each engine channel, two per bus, to the host channel where the
 * host's layout puts it, or to -1. A disabled bus takes no host channels and a mono bus keeps only
 * its first engine channel. A wider bus still takes its full width, which shifts every later bus.
 */
#include <gtest/gtest.h>

#include "plugin/OutputBusMap.h"

TEST (OutputBusMap, EveryPairLandsOnItsOwnBusWhereverTheHostPutIt)
{
    struct Case
    {
        const char* name;
        // Host channels per bus in bus order; the entries not listed are zero.
        std::array<int, OutputBusMap::numBuses> channels;
        std::vector<std::pair<int, int>> engineToHost; // every engine channel not listed has no host channel
        int hostChannels;
        int inUse;
    };

    // In "wide aux 1" the six-channel bus takes host channels 2 to 7, so aux 2 starts at 8.
    // numEngineChannelsInUse ends at the last engine pair that has a host channel, for example 32
    // for aux 15.
    const Case cases[] {
        { "main only", { 2 }, { { 0, 0 }, { 1, 1 } }, 2, 2 },
        { "main and aux 1", { 2, 2 }, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } }, 4, 4 },
        { "aux 1 disabled", { 2, 0, 2 }, { { 0, 0 }, { 1, 1 }, { 4, 2 }, { 5, 3 } }, 4, 6 },
        { "only aux 15", { 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 }, { { 0, 0 }, { 1, 1 }, { 30, 2 }, { 31, 3 } }, 4, 32 },
        { "mono aux 1", { 2, 1, 2 }, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 4, 3 }, { 5, 4 } }, 5, 6 },
        { "wide aux 1", { 2, 6, 2 }, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 8 }, { 5, 9 } }, 10, 6 },
    };

    for (const auto& c : cases)
    {
        OutputBusMap map;
        map.update (c.channels);

        std::array<int, OutputBusMap::numEngineChannels> expected;
        expected.fill (-1);
        for (const auto& [engine, host] : c.engineToHost)
            expected[static_cast<std::size_t> (engine)] = host;

        for (int e = 0; e < OutputBusMap::numEngineChannels; ++e)
            EXPECT_EQ (map.hostChannelFor (e), expected[static_cast<std::size_t> (e)]) << c.name << ", engine channel " << e;

        EXPECT_EQ (map.numHostChannels(), c.hostChannels) << c.name;
        EXPECT_EQ (map.numEngineChannelsInUse(), c.inUse) << c.name;
        // Engine channels out of range on either side map to -1.
        EXPECT_EQ (map.hostChannelFor (-1), -1);
        EXPECT_EQ (map.hostChannelFor (OutputBusMap::numEngineChannels), -1);
    }
}

TEST (OutputBusMap, StartsWithEveryBusStereo)
{
    const OutputBusMap map;
    for (int e = 0; e < OutputBusMap::numEngineChannels; ++e)
        EXPECT_EQ (map.hostChannelFor (e), e);
    EXPECT_EQ (map.numEngineChannelsInUse(), 32);
}
