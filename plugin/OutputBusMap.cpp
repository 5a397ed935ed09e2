/*
 * Builds a lookup from engine channel to host channel out of the host's per-bus channel counts. It
 * also tracks the total host channels and how many engine channels need rendering.
 */
#include "plugin/OutputBusMap.h"

OutputBusMap::OutputBusMap()
{
    // Sixteen stereo buses give host channels 0 to 31, with all 32 engine channels in use.
    std::array<int, numBuses> stereo {};
    stereo.fill (2);
    update (stereo);
}

void OutputBusMap::update (const std::array<int, numBuses>& channelsPerBus)
{
    hostChannel.fill (-1);
    totalHostChannels = 0;
    channelsInUse = 2;

    for (int bus = 0; bus < numBuses; ++bus)
    {
        // A negative count is treated like a disabled bus.
        const int channels = channelsPerBus[static_cast<std::size_t> (bus)] > 0 ? channelsPerBus[static_cast<std::size_t> (bus)] : 0;

        // Only the first two channels of a wider bus take the pair; a mono bus gets just the left
        // side.
        for (int side = 0; side < 2 && side < channels; ++side)
            hostChannel[static_cast<std::size_t> (2 * bus + side)] = totalHostChannels + side;

        if (channels > 0)
            channelsInUse = 2 * (bus + 1);

        // Example: buses of 2, 0 and 1 channels map engine 0 and 1 to host 0 and 1, engine 4 to
        // host 2 and engine 5 to nothing. That gives 3 host channels and 6 engine channels in use.
        totalHostChannels += channels;
    }
}

int OutputBusMap::hostChannelFor (int engineChannel) const noexcept
{
    if (engineChannel < 0 || engineChannel >= numEngineChannels)
        return -1;
    return hostChannel[static_cast<std::size_t> (engineChannel)];
}
