#include "engine/InstrumentLoader.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/SampleMemoryRecycler.h"
#include "engine/SampleMemoryReleaser.h"
#include "engine/ZEmbeddedSampleHeader.h"
#include "engine/ZGroup.h"
#include "engine/ZInstrument.h"
#include "engine/ZSoundFile.h"
#include "engine/ZZone.h"
#include "engine/platform/FileStream.h"

namespace
{
// Smallest number of bytes a group and a zone can take in the file.
constexpr std::int64_t minimumGroupBytes = 1 + static_cast<std::int64_t> (sizeof (ZGroupSettings)) + 4;
constexpr std::int64_t minimumZoneBytes = 1 + static_cast<std::int64_t> (sizeof (ZZoneSettings));
constexpr std::int64_t zoneBlockBytes = static_cast<std::int64_t> (sizeof (ZZoneSettings));
constexpr int openWaveFilesBeforeTidying = 1000;
} // namespace

bool ZInstrument::loadFromFile (const std::string& filePath)
{
    auto file = openFileForReading (filePath);
    if (file == nullptr)
        return false;

    const std::lock_guard<std::recursive_mutex> model (modelLock);
    // The new zones take over the sample memory of the ones that clear() deletes; what they leave is freed on the
    // releaser's thread.
    auto& releaser = SampleMemoryReleaser::ofModule();
    SampleMemoryRecycler recycler (&releaser);
    clear();
    resetControllers();
    memoryShortage.reset();

    // Memory that earlier loads left to be freed is back before the load reads what the system has available.
    releaser.finishPending (SampleMemoryReleaser::loadWaitMs);
    SampleLoad load (SampleMemoryLedger::ofModule(), &recycler);
    sampleLoad = &load;
    bool loaded = false;
    try
    {
        loaded = InstrumentLoader (*this, std::move (file), filePath).run();
    }
    catch (const std::bad_alloc&)
    {
        // Memory for the structure itself (zones, groups, texts) could not be had.
        load.budget.allocationFailed();
        clear();
    }
    sampleLoad = nullptr;

    const auto& budget = load.budget;
    if (budget.refused())
        memoryShortage = SampleMemoryShortage { budget.neededBytes(), budget.availableBytes(), budget.allocationHasFailed() };
    return loaded && ! budget.refused();
}

std::optional<ZInstrument::SampleMemoryShortage> ZInstrument::getSampleMemoryShortage() const
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    return memoryShortage;
}

InstrumentLoader::InstrumentLoader (ZInstrument& engine, std::unique_ptr<FileStream> file, const std::string& instrumentPath)
    : instrument (engine), stream (std::move (file)), reader (*stream), path (instrumentPath)
{
}

InstrumentLoader::~InstrumentLoader() = default;

bool InstrumentLoader::fail()
{
    // Zones may read from the stream: they go before it does.
    instrument.clear();
    return false;
}

bool InstrumentLoader::run()
{
    if (! readHeader())
        return fail();

    instrument.applySavedEngineSettings();
    instrument.rebuildVoicePool();

    std::int32_t groupCount = 0;
    if (! reader.readCount (groupCount, minimumGroupBytes))
        return fail();

    for (int g = 0; g < groupCount; ++g)
        if (! readGroup (g, groupCount))
            return false;

    // The rest of the file was read only to count what its samples need.
    if (memoryRefused())
        return fail();

    if (samplesEmbedded)
        instrument.embeddedSampleStream = std::move (stream);
    else
        stream.reset();

    bool anyActive = false;
    for (int g = 0; g < instrument.getNumGroups(); ++g)
        anyActive = anyActive || instrument.isGroupActive (instrument.getGroup (g));
    if (! anyActive)
        instrument.activateGroup (instrument.getGroup (0));
    instrument.selectGroup (0);
    instrument.updateParameters();
    return true;
}

// The header is read whole before anything of it reaches the engine, so a damaged header leaves the name, vendor,
// settings and layout as they were.
bool InstrumentLoader::readHeader()
{
    char magic[4];
    std::int32_t version = 0;
    if (! reader.readBytes (magic, 4) || std::memcmp (magic, "ZQX ", 4) != 0)
        return false;
    if (! reader.readInt32 (version) || version < 200)
        return false;

    std::uint8_t embedded = 0;
    if (! reader.readByte (embedded))
        return false;

    const auto name = reader.readString (InstrumentFileReader::textBytes);
    const auto vendor = name ? reader.readString (InstrumentFileReader::textBytes) : std::nullopt;
    if (! vendor)
        return false;

    std::uint8_t settingsBytes[sizeof (ZInstrumentSettings)];
    if (! reader.readBytes (settingsBytes, sizeof (settingsBytes)))
        return false;

    const auto reservedText = reader.readString (InstrumentFileReader::textBytes);
    std::int32_t imageSize = 0;
    if (! reservedText || ! reader.readCount (imageSize, 1))
        return false;

    std::unique_ptr<std::uint8_t[]> image;
    if (imageSize > 0)
    {
        image = std::make_unique<std::uint8_t[]> (static_cast<std::size_t> (imageSize));
        if (! reader.readBytes (image.get(), static_cast<std::size_t> (imageSize)))
            return false;
    }

    const auto layout = reader.readString (InstrumentFileReader::layoutBytes);
    std::int32_t stringCount = 0;
    if (! layout || ! reader.readCount (stringCount, 1))
        return false;
    for (int i = 0; i < stringCount; ++i)
        if (! reader.readString (InstrumentFileReader::textBytes))
            return false;

    samplesEmbedded = embedded != 0;
    instrument.name = *name;
    instrument.vendor = *vendor;
    readSettingsBlock (instrument.settings, settingsBytes, sizeof (settingsBytes));
    instrument.reservedText = *reservedText;
    if (imageSize > 0)
    {
        instrument.imageData = std::move (image);
        instrument.imageSize = imageSize;
    }
    instrument.layoutXml = *layout;
    return true;
}

bool InstrumentLoader::readGroup (int groupIndex, int groupCount)
{
    const auto groupName = reader.readString (InstrumentFileReader::textBytes);
    if (! groupName)
        return fail();

    ZGroup* group = instrument.addGroup (*groupName);
    std::int32_t zoneCount = 0;
    if (! reader.readBlock (group->settings) || ! reader.readCount (zoneCount, minimumZoneBytes))
        return fail();

    for (int z = 0; z < zoneCount; ++z)
    {
        switch (readZone (*group, z, zoneCount, groupIndex, groupCount))
        {
            case ZoneResult::added:
            case ZoneResult::leftOut:
                break;
            case ZoneResult::damaged:
                return fail();
            case ZoneResult::aborted:
                // Zones already added may read from the instrument file, which closes now.
                if (samplesEmbedded)
                    instrument.clear();
                return false;
        }
    }

    group->updateZones();
    if (group->settings.active == 1)
        instrument.activateGroup (group);
    return true;
}

InstrumentLoader::ZoneResult InstrumentLoader::readZone (ZGroup& group, int zoneIndex, int zoneCount, int groupIndex, int groupCount)
{
    const auto samplePath = reader.readString (InstrumentFileReader::textBytes);
    if (! samplePath)
        return ZoneResult::damaged;
    const auto fullPath = ZInstrument::resolveSamplePath (*samplePath, path);

    std::unique_ptr<ZZone> zone;
    if (samplesEmbedded)
    {
        bool damaged = false;
        zone = openEmbeddedZone (*samplePath, damaged);
        if (damaged)
            return ZoneResult::damaged;
    }
    else
    {
        if (instrument.settings.diskStreaming != 0 && openSoundFileCount() > openWaveFilesBeforeTidying)
            instrument.closeIdleSoundFiles();
        zone = std::make_unique<ZZone> (instrument, fullPath, nullptr, 0);
    }

    if (auto* delegate = instrument.getDelegate())
    {
        const float progress = static_cast<float> (zoneIndex) / static_cast<float> (zoneCount) / static_cast<float> (groupCount)
                             + static_cast<float> (groupIndex) / static_cast<float> (groupCount);
        if (! delegate->loadProgress (progress, group.name, *samplePath))
            return ZoneResult::aborted;
    }

    if (zone->isOpened() || zone->lacksMemory())
        return addOpenedZone (group, std::move (zone)) ? ZoneResult::added : ZoneResult::damaged;

    zone.reset();
    return askForMissingSample (group, fullPath);
}

bool InstrumentLoader::memoryRefused() const
{
    const auto* load = instrument.getSampleLoad();
    return load != nullptr && load->budget.refused();
}

// The record is stored after the first zone that names its path (an empty path always carries its own record);
// later zones with the same path share it. Its size must fit in the file, or nothing after it can be found.
std::unique_ptr<ZZone> InstrumentLoader::openEmbeddedZone (const std::string& samplePath, bool& damaged)
{
    const auto position = reader.position();
    auto continueAt = position;
    std::int64_t recordOffset = position;

    const auto known = samplePath.empty() ? recordOffsets.end() : recordOffsets.find (samplePath);
    if (known != recordOffsets.end())
    {
        recordOffset = known->second;
    }
    else
    {
        if (! samplePath.empty())
            recordOffsets[samplePath] = position;

        std::uint8_t bytes[ZEmbeddedSampleHeader::size];
        if (! reader.readBytes (bytes, sizeof (bytes)))
        {
            damaged = true;
            return nullptr;
        }
        const auto header = ZEmbeddedSampleHeader::fromBytes (bytes);
        const auto left = static_cast<std::uint64_t> (reader.bytesLeft());
        if (header.bytesPerSample < 0 || header.channels < 0 || header.dataBytes() > left)
        {
            damaged = true;
            return nullptr;
        }
        continueAt = reader.position() + static_cast<std::int64_t> (header.dataBytes());
    }

    auto zone = std::make_unique<ZZone> (instrument, std::string(), stream.get(), static_cast<std::uint64_t> (recordOffset));
    if (! reader.seek (continueAt))
    {
        damaged = true;
        return nullptr;
    }
    return zone;
}

// A zone whose sample memory was refused is not added: the load fails once the rest of the file is counted.
bool InstrumentLoader::addOpenedZone (ZGroup& group, std::unique_ptr<ZZone> zone)
{
    if (! reader.readBlock (zone->settings))
        return false;
    if (memoryRefused())
        return true;

    const auto position = reader.position();
    zone->finishLoading();
    if (samplesEmbedded)
        reader.seek (position);
    if (! memoryRefused())
        group.addZone (zone.release());
    return true;
}

// Asks the host for a sample that did not open, at most until three requests have failed in this load. An answer
// names a WAV file, even in an instrument with embedded samples.
InstrumentLoader::ZoneResult InstrumentLoader::askForMissingSample (ZGroup& group, const std::string& fullPath)
{
    // Once the load cannot have the memory, no search: the load fails whatever it finds.
    auto* delegate = instrument.getDelegate();
    if (delegate == nullptr || failedRequests >= maximumFailedRequests || memoryRefused())
        return reader.skip (zoneBlockBytes) ? ZoneResult::leftOut : ZoneResult::damaged;

    std::vector<char> answer (ZQXDelegate::sampleAnswerSize, '\0');
    delegate->requestSampleFile (fullPath, answer.data());
    const std::string replacement (answer.data(), strnlen (answer.data(), answer.size()));

    if (! replacement.empty())
    {
        auto zone = std::make_unique<ZZone> (instrument, replacement, nullptr, 0);
        if (zone->isOpened() || zone->lacksMemory())
            return addOpenedZone (group, std::move (zone)) ? ZoneResult::added : ZoneResult::damaged;
    }

    ++failedRequests;
    return reader.skip (zoneBlockBytes) ? ZoneResult::leftOut : ZoneResult::damaged;
}
