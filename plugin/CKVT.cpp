#include "plugin/CKVT.h"

#include <cmath>
#include <cstring>

#include "gui/CKVTGUI.h"
#include "gui/LayoutReads.h"
#include "plugin/InstrumentLibrary.h"
#include "plugin/PluginPaths.h"

juce::AudioProcessor::BusesProperties CKVT::makeBuses()
{
    BusesProperties buses;
    buses = buses.withOutput ("Main", juce::AudioChannelSet::stereo(), true);
    for (int aux = 1; aux < numOutputBuses; ++aux)
        buses = buses.withOutput ("Aux " + juce::String (aux), juce::AudioChannelSet::stereo(), true);
    return buses;
}

CKVT::CKVT()
    : juce::AudioProcessor (makeBuses())
{
    loadPool = std::make_unique<juce::ThreadPool> (1);
    clearMeterPeaks();

    // Flush-to-zero and denormals-are-zero for the constructing thread; they stay set afterwards.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);

    // The stored library folder replaces the default one next to the module when it names one existing folder.
    auto folder = PluginPaths::defaultLibraryFolder (PluginPaths::getPluginModuleFile()).getFullPathName();

    const auto stored = settings->getFile().getValue (PluginSettings::libraryKey (vendorName, productName), {})
                            .trim().unquoted();
    if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored) && juce::File (stored).isDirectory())
        folder = stored;

    engine.setDelegate (this);
    lastLoadSucceeded = true;

    scanInstrumentFolders (folder.isEmpty() ? juce::String() : InstrumentLibrary::quoteFolder (folder));
    createHostParameters();
}

CKVT::~CKVT()
{
    // A running load sees shuttingDown through its progress calls and stops; queued jobs are dropped unrun.
    shuttingDown = true;
    loadPool->removeAllJobs (true, -1);
    loadPool.reset();
    settings->getFile().saveIfNeeded();
}

//======================================================================================================================
const juce::String CKVT::getName() const
{
    return productName;
}

void CKVT::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Stored before the model lock is tried: a load that holds it reads the rate only after it stopped counting
    // as running, and prepares the engine for it then.
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
        requestedSampleRate = static_cast<float> (sampleRate);
    completeRequestsWhenOffline();

    const StructureChange change (*this);
    discardBuffer.setSize (1, juce::jmax (1, maximumExpectedSamplesPerBlock), false, false, true);
    updateBusMap();
    engine.setNonRealtime (isNonRealtime());

    if (change.granted())
        prepareEngine();
}

void CKVT::prepareEngine()
{
    // Every prepare starts clean: the effects' tails go even when the rate stays.
    if (const auto rate = requestedSampleRate.load(); rate > 0.0f)
        engine.setSampleRate (rate);
}

void CKVT::releaseResources()
{
}

void CKVT::processorLayoutsChanged()
{
    updateBusMap();
}

void CKVT::updateBusMap()
{
    std::array<int, OutputBusMap::numBuses> channels {};
    for (int bus = 0; bus < OutputBusMap::numBuses; ++bus)
        if (auto* b = getBus (false, bus); b != nullptr && b->isEnabled())
            channels[static_cast<std::size_t> (bus)] = b->getNumberOfChannels();

    busMap.update (channels);
}

double CKVT::getTailLengthSeconds() const
{
    return 0.0;
}

bool CKVT::acceptsMidi() const
{
    return true;
}

bool CKVT::producesMidi() const
{
    return false;
}

void CKVT::reset()
{
    engine.requestVoiceRelease();
}

juce::AudioProcessorEditor* CKVT::createEditor()
{
    return new CKVTGUI (*this);
}

std::shared_ptr<LayoutReads> CKVT::getLayoutReads()
{
    if (layoutReads == nullptr)
        layoutReads = std::make_shared<LayoutReads>();
    return layoutReads;
}

bool CKVT::hasEditor() const
{
    return true;
}

bool CKVT::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//======================================================================================================================
void CKVT::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (isSuspended() || numChannels < 1)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    engine.setNonRealtime (isNonRealtime());
    const bool feedEditor = editorMidi.isWanted() && ! isNonRealtime();

    for (const auto event : midi)
    {
        if (event.numBytes < 1 || event.numBytes > 3)
            continue;

        if (feedEditor)
            editorMidi.push (event.data, event.numBytes);

        const std::uint8_t bytes[3] { event.data[0],
                                      event.numBytes > 1 ? event.data[1] : std::uint8_t { 0 },
                                      event.numBytes > 2 ? event.data[2] : std::uint8_t { 0 } };
        engine.pushRawMidi (bytes, static_cast<std::int32_t> (event.samplePosition));
    }
    midi.clear();

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            double bpm = 120.0;
            if (const auto hostBpm = position->getBpm(); hostBpm.hasValue() && std::isfinite (*hostBpm) && *hostBpm > 0.0)
                bpm = *hostBpm;

            int denominator = 4;
            if (const auto signature = position->getTimeSignature(); signature.hasValue() && signature->denominator > 0)
                denominator = signature->denominator;

            engine.setTempo (static_cast<float> (bpm), static_cast<std::int32_t> (denominator));
        }
    }

    // Each engine pair goes to its own bus wherever the host put it; pairs without a host channel render into
    // the discard buffer, or are left out when a block is longer than that buffer.
    float* const discard = discardBuffer.getNumSamples() >= numSamples ? discardBuffer.getWritePointer (0) : nullptr;
    int engineChannelCount = busMap.numEngineChannelsInUse();
    std::array<bool, OutputBusMap::numEngineChannels> fedByEngine {};

    for (int c = 0; c < engineChannelCount; ++c)
    {
        const int host = busMap.hostChannelFor (c);
        if (host >= 0 && host < numChannels)
        {
            engineChannels[static_cast<std::size_t> (c)] = buffer.getWritePointer (host);
            if (host < OutputBusMap::numEngineChannels)
                fedByEngine[static_cast<std::size_t> (host)] = true;
        }
        else if (discard != nullptr)
        {
            engineChannels[static_cast<std::size_t> (c)] = discard;
        }
        else
        {
            engineChannelCount = c & ~1;
            break;
        }
    }

    for (int host = 0; host < numChannels; ++host)
        if (host >= OutputBusMap::numEngineChannels || ! fedByEngine[static_cast<std::size_t> (host)])
            buffer.clear (host, 0, numSamples);

    if (engineChannelCount < 2)
        return;

    engine.renderBlock (engineChannels.data(), engineChannelCount, numSamples);

    if (isNonRealtime())
        return;

    float evenMax = 0.0f, oddMax = 0.0f;
    for (int c = 0; c < engineChannelCount; ++c)
    {
        const auto* data = engineChannels[static_cast<std::size_t> (c)];
        if (data == discard)
            continue;

        const auto range = juce::FloatVectorOperations::findMinAndMax (data, numSamples);
        const float peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
        auto& slot = meterPeaks[static_cast<std::size_t> (c)];
        if (peak > slot.load (std::memory_order_relaxed))
            slot.store (peak, std::memory_order_relaxed);

        if ((c & 1) == 0)
            evenMax = juce::jmax (evenMax, peak);
        else
            oddMax = juce::jmax (oddMax, peak);
    }

    if (evenMax > meterPeaks[32].load (std::memory_order_relaxed))
        meterPeaks[32].store (evenMax, std::memory_order_relaxed);
    if (oddMax > meterPeaks[33].load (std::memory_order_relaxed))
        meterPeaks[33].store (oddMax, std::memory_order_relaxed);
}

void CKVT::clearMeterPeaks() noexcept
{
    for (auto& slot : meterPeaks)
        slot.store (0.0f, std::memory_order_relaxed);
}

float CKVT::getMeterPeak (int index) const noexcept
{
    if (index < 0 || index >= numMeterSlots)
        return 0.0f;
    return meterPeaks[static_cast<std::size_t> (index)].load (std::memory_order_relaxed);
}

//======================================================================================================================
int CKVT::getNumPrograms()
{
    const juce::ScopedLock lock (stateLock);
    return instrumentPaths.size();
}

int CKVT::getCurrentProgram()
{
    // The program the host asked for last, loading or playing; none (-1) once its load failed, so that choosing
    // any program again reaches setCurrentProgram.
    const juce::ScopedLock lock (stateLock);
    if (instrumentPaths.isEmpty())
        return 0;
    if (pendingInstrumentPath.isEmpty())
        return lastLoadSucceeded.load() ? 0 : -1;
    const int index = instrumentPaths.indexOf (pendingInstrumentPath, false);
    return index < 0 ? 0 : index;
}

void CKVT::setCurrentProgram (int index)
{
    loadInstrument (index, {}, {}, false);
    completeRequestsWhenOffline();
}

const juce::String CKVT::getProgramName (int index)
{
    const juce::ScopedLock lock (stateLock);
    if (! juce::isPositiveAndBelow (index, instrumentPaths.size()))
        return {};
    return instrumentNames[instrumentPaths[index]];
}

void CKVT::changeProgramName (int, const juce::String&)
{
}

//======================================================================================================================
bool CKVT::loadProgress (float progress, const std::string&, const std::string&)
{
    if (std::isfinite (progress))
        loadProgressValue = juce::jlimit (0.0f, 1.0f, progress);
    // A load that a newer request superseded stops here.
    return ! shuttingDown.load() && runningLoadSequence.load() == latestLoadSequence.load();
}

void CKVT::activeGroupsChanged()
{
    editorRefreshWanted = true;
}

void CKVT::parametersChanged()
{
    editorRefreshWanted = true;
}

void CKVT::setSampleFolderChooser (MissingSampleSearch::FolderChooser chooser)
{
    const juce::ScopedLock lock (stateLock);
    sampleFolderChooser = std::move (chooser);
}

void CKVT::requestSampleFile (const std::string& samplePath, char* answer)
{
    if (answer == nullptr)
        return;
    answer[0] = 0;

    // The search runs on the message thread. The request outlives this call: a processor that is being destroyed
    // stops waiting for it, and the search then finds it abandoned.
    struct Request
    {
        juce::String samplePath, found;
        juce::WaitableEvent done { true };
        std::atomic<bool> started { false }, abandoned { false };
    };

    auto request = std::make_shared<Request>();
    request->samplePath = juce::String::fromUTF8 (samplePath.data(), static_cast<int> (samplePath.size()));

    MissingSampleSearch::FolderChooser chooser;
    {
        const juce::ScopedLock lock (stateLock);
        chooser = sampleFolderChooser;
    }

    // Runs once, from the message loop or from a message thread that waits for this load offline. That thread is
    // inside a host's call, where no dialog may open: it searches without asking.
    auto searchWith = [request, sharedSettings = settings] (MissingSampleSearch::FolderChooser ask) {
        return [request, sharedSettings, ask] {
            if (request->started.exchange (true))
                return;
            if (! request->abandoned.load())
                request->found = MissingSampleSearch::locate (request->samplePath, sharedSettings->getFile(), ask);
            request->done.signal();
        };
    };
    const auto search = searchWith (chooser);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        search();
    }
    else
    {
        {
            const juce::ScopedLock lock (stateLock);
            searchForWaiter = searchWith (nullptr);
        }
        const bool posted = ! shuttingDown.load() && juce::MessageManager::callAsync (search);

        while (posted && ! request->done.wait (20))
        {
            if (shuttingDown.load())
            {
                request->abandoned = true;
                break;
            }
        }

        const juce::ScopedLock lock (stateLock);
        searchForWaiter = nullptr;
        if (! posted || ! request->done.wait (0))
            return;
    }

    // An answer too long for the engine's buffer is no answer: cut short, it could name another file.
    const auto* utf8 = request->found.toRawUTF8();
    const auto bytes = std::strlen (utf8);
    if (bytes < static_cast<std::size_t> (ZQXDelegate::sampleAnswerSize))
        std::memcpy (answer, utf8, bytes + 1);
}
