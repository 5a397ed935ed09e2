/*
 * Sets up and tears down the engine, fills its default settings, brings saved engine settings into
 * range and services streaming voices. A process-wide count under instanceLifetimeLock makes the
 * first engine start shared services and the last stop them. The constructor builds the voice pool
 * and a default group before deriving parameters; the destructor marks destroying first, so
 * streaming service and releases stop before the pool goes.
 */
#include "engine/ZInstrument.h"

#include <algorithm>
#include <mutex>

#include "engine/DefaultLayout.h"
#include "engine/LookupTables.h"
#include "engine/SampleMemoryReleaser.h"
#include "engine/StreamWorker.h"
#include "engine/ZDSVoice.h"
#include "engine/platform/Random.h"

namespace
{
// Process-wide: the live engines. The first one starts the worker, builds the tables and seeds the generator; the
// last one stops the worker and the sample memory releaser's thread.
std::mutex instanceLifetimeLock;
int instanceCount = 0;

void engineCreated()
{
    std::lock_guard<std::mutex> guard (instanceLifetimeLock);
    // Only the count's step from 0 to 1 starts the worker, builds both lookup tables and seeds the
    // generator.
    if (++instanceCount == 1)
    {
        startStreamWorker();
        lookupTables();
        velocityCurveTable();
        platform::seedSharedRandomFromClock();
    }
}

void engineDestroyed()
{
    std::lock_guard<std::mutex> guard (instanceLifetimeLock);
    // Comparing with <= 0 and resetting to 0 keeps an unmatched call from leaving the count
    // negative.
    if (--instanceCount <= 0)
    {
        instanceCount = 0;
        stopStreamWorker();
        SampleMemoryReleaser::ofModule().stop();
    }
}
} // namespace

ZInstrument::ZInstrument()
{
    // Both queues reserve their full capacity here, so pushing events never allocates.
    incomingEvents.reserve (eventQueueCapacity);
    pendingEvents.reserve (eventQueueCapacity);
    noteVelocity.fill (127);

    setDefaultSettings();
    rebuildVoicePool();
    clear();

    addGroup ("Default Group");
    activateGroup (getGroup (0));
    selectGroup (0);

    // The settings take their defaults again after the default group exists, and updateParameters
    // derives state from them.
    setDefaultSettings();
    updateParameters();

    registerThreadClient (this);
    engineCreated();
}

ZInstrument::~ZInstrument()
{
    // Set before anything is torn down: serviceStreams sees it and returns, and a release does
    // nothing.
    destroying = true;
    unregisterThreadClient (this);
    engineDestroyed();
    clear();
    deleteVoices();
}

void ZInstrument::setDefaultSettings()
{
    // Every field from interpolation to reverbMix takes its default; the four engine pairs and the reserved words
    // keep what they hold.
    static const ZInstrumentSettings defaults;
    std::uint8_t image[sizeof (ZInstrumentSettings)];
    writeSettingsBlock (defaults, image);

    // Only offsets from 32 up to 192, outside 88 to 92, take defaults: a field at 100 reads image
    // bytes from 100 on, while one at 88 or 200 keeps its value.
    constexpr std::size_t first = 32, end = 192, reservedStart = 88, reservedEnd = 92;
    ZInstrumentSettings::forEachOffset (settings, [&] (auto& field, std::size_t offset) {
        if (offset >= first && offset < end && ! (offset >= reservedStart && offset < reservedEnd))
            field.readBytes (image + offset);
    });

    name = "Untitled";
    vendor = "Tansysoft";
    imageData.reset();
    imageSize = 0;
    layoutXml.assign (reinterpret_cast<const char*> (tansyDefaultLayoutXml), tansyDefaultLayoutXmlSize);
}

void ZInstrument::applySavedEngineSettings()
{
    // With savedPolyphony 256, longestStream is max(2, min(131072, 16777216 / 256 = 65536)) =
    // 65536, so a saved length of 100000 becomes 65536; at 1024 voices the limit is 16384.
    // poolSize is at least 1, so the division is defined.
    const int poolSize = std::clamp (settings.savedPolyphony.load(), minimumPolyphony, maximumPolyphony);
    const int longestStream = std::max (minimumStreamBufferFrames,
                                        std::min (maximumStreamBufferFrames, maximumPoolStreamFrames / poolSize));
    settings.streamBufferFrames = std::clamp (settings.savedStreamBufferFrames.load(), minimumStreamBufferFrames, longestStream);
    settings.use16BitSamples = settings.savedUse16BitSamples.load();
    settings.diskStreaming = settings.savedDiskStreaming.load();
    settings.polyphony = poolSize;
}

void ZInstrument::serviceVoiceNow (ZDSVoice& voice)
{
    // Holding serviceLock keeps the worker from servicing this voice at the same time.
    platform::ScopedLock service (serviceLock);
    voice.serviceRequest();
}

void ZInstrument::serviceStreams()
{
    platform::ScopedLock service (serviceLock);
    // Under serviceLock, so the pool cannot be rebuilt or cleared during the walk; nothing is done
    // while streaming is off, the engine is being destroyed or the pool has no streaming voices.
    if (settings.diskStreaming == 0 || destroying || ! streamingVoices)
        return;

    for (auto& voice : voices)
        static_cast<ZDSVoice&> (*voice).serviceRequest();
}
