#pragma once

#include <array>

// Where the engine's output pairs land in the host's buffer. The engine renders pair n (channels 2n, 2n + 1) for
// the groups that name output n; the host packs the channels of its enabled buses one after another, so pair n
// belongs to bus n wherever the host put that bus, and to nobody when the bus is disabled.
class OutputBusMap
{
public:
    static constexpr int numBuses = 16;
    static constexpr int numEngineChannels = 2 * numBuses;

    // Every bus enabled and stereo.
    OutputBusMap();

    // channelsPerBus[b]: the host's channel count of output bus b, 0 when it is disabled.
    void update (const std::array<int, numBuses>& channelsPerBus);

    // The host channel that engine channel c lands on, or -1 when it has none.
    int hostChannelFor (int engineChannel) const noexcept;

    // Number of host channels the buses take in all.
    int numHostChannels() const noexcept { return totalHostChannels; }

    // The engine channels worth rendering: up to the last pair that has a host channel (at least the main pair).
    int numEngineChannelsInUse() const noexcept { return channelsInUse; }

private:
    std::array<int, numEngineChannels> hostChannel {};
    int totalHostChannels = 0;
    int channelsInUse = 2;
};
