#include "plugin/CKVT.h"

#include <utility>

#include "plugin/InstrumentLibrary.h"
#include "plugin/PluginPaths.h"

namespace
{
    // The instrument or vendor name from a file's header, and its accent colour (0 when it cannot be read).
    std::uint32_t probeHeader (const juce::String& path, juce::String& text, bool wantVendor)
    {
        std::string out;
        const auto colour = ZInstrument::readInstrumentHeader (path.toStdString(), out, wantVendor);
        text = juce::String::fromUTF8 (out.data(), static_cast<int> (out.size()));
        return colour;
    }

    juce::String megabytes (std::uint64_t bytes, bool roundUp)
    {
        constexpr std::uint64_t megabyte = std::uint64_t { 1 } << 20;
        return juce::String ((bytes / megabyte + (roundUp && bytes % megabyte != 0 ? 1 : 0))) + " MB";
    }

    // What the failure box says of a load that could not have the memory for its samples.
    juce::String describeShortage (const std::optional<ZInstrument::SampleMemoryShortage>& shortage)
    {
        if (! shortage)
            return {};
        if (shortage->allocationFailed)
            return "It needs at least " + megabytes (shortage->neededBytes, true)
                 + " of memory for its samples, more than the system could provide.";
        return "It needs " + megabytes (shortage->neededBytes, true) + " of memory for its samples; "
             + megabytes (shortage->availableBytes, false) + " are available.";
    }
}

void CKVT::scanInstrumentFolders (const juce::String& folderList)
{
    auto paths = InstrumentLibrary::findInstrumentFiles (InstrumentLibrary::splitFolderList (folderList));
    if (paths.size() > 1)
        InstrumentLibrary::sortIntoLibraryOrder (paths);

    juce::HashMap<juce::String, juce::String> names;
    for (const auto& path : paths)
    {
        juce::String name;
        probeHeader (path, name, false);
        names.set (path, name);
    }

    {
        const juce::ScopedLock lock (stateLock);
        instrumentPaths = paths;
        instrumentNames.swapWith (names);
        instrumentFolderSpec = folderList;
        currentInstrumentIndex = -1;
    }

    if (paths.isEmpty())
        return;

    loadInstrument (0, {}, {}, false);

    auto& file = settings->getFile();
    file.setValue (PluginSettings::libraryKey (vendorName, productName), folderList);
    file.save();
}

void CKVT::loadInstrument (int index, juce::String path, juce::MemoryBlock state, bool restoreOnly)
{
    const juce::ScopedLock request (requestLock);
    queueRequest (index, std::move (path), state, restoreOnly);
}

std::uint64_t CKVT::queueRequest (int index, juce::String path, const juce::MemoryBlock& state, bool restoreOnly)
{
    if (shuttingDown.load())
        return 0;

    bool newLoad = false;
    std::uint64_t sequence = 0;
    {
        const juce::ScopedLock lock (stateLock);
        if (! juce::isPositiveAndBelow (index, instrumentPaths.size()) || path.isNotEmpty())
        {
            const int found = instrumentPaths.indexOf (path, true);
            if (found >= 0)
                index = found;
        }
        else
        {
            path = instrumentPaths[index];
        }

        // Saves made from here on name this instrument.
        newLoad = path.isNotEmpty() && path != pendingInstrumentPath;
        if (newLoad)
        {
            pendingInstrumentPath = path;
            sequence = ++requestSequence;
            latestLoadSequence = sequence;
            // A program change replaces what a restore asked for, whether or not that has been applied.
            if (! restoreOnly)
                restoredState.reset();
        }
    }

    if (newLoad)
    {
        juce::String vendor;
        loadingColour = PluginPaths::isRegularFile (path) ? probeHeader (path, vendor, true) : 0u;

        // Never waits: a running load sees that it is superseded at its next progress report and stops.
        loadPool->removeAllJobs (false, 0);
        loadPool->addJob ([this, job = LoadJob { path, index, state, sequence, restoreOnly }] { runLoadJob (job); });
        return sequence;
    }

    if (restoreOnly && state.getSize() > 0)
    {
        sequence = ++requestSequence;
        loadPool->addJob ([this, path, state, sequence] { runApplyStateJob (path, state, sequence); });
        return sequence;
    }

    return 0;
}

void CKVT::runLoadJob (const LoadJob& job)
{
    const auto& path = job.path;
    if (shuttingDown.load() || job.sequence != latestLoadSequence.load())
    {
        finishedLoadSequence = job.sequence;
        return;
    }

    runningLoadSequence = job.sequence;
    loadRunning = true;
    engine.getModelLock().lock();
    // Changes still waiting reach the instrument in place; those the file overwrites come back after it is read.
    applyPendingParameters();

    bool succeeded = false;
    LiveState snapshot;
    {
        const ProcessingPause pause (*this);
        {
            const juce::ScopedLock stateGuard (stateLock);
            engineMatchesCurrentPath = false;
        }

        loadProgressValue = 0.0f;
        succeeded = PluginPaths::isRegularFile (path) && engine.loadFromFile (path.toStdString());

        if (succeeded)
        {
            if (const auto parsed = PluginStateBlock::parseSettings (job.state))
                applySettingsPart (*parsed);
        }
        else if (job.restore)
        {
            // Nothing plays in place of a session's instrument, not even what played before (a file that does not
            // open leaves it).
            engine.clear();
        }

        // From here on prepareToPlay and host parameters rely on this job: it reads the rate and the pending
        // parameters only after it stopped counting as running.
        loadRunning = false;
        prepareEngine();

        // The host's changes made since the request go back over what the file and the restored state set (see the
        // class comment).
        reapplyHostChangesSince (job.sequence);
        applyPendingParameters();

        if (succeeded)
            snapshot = takeLiveState (path);

        finishLoad (job, succeeded, snapshot);
    }

    releaseModel();
}

void CKVT::finishLoad (const LoadJob& job, bool succeeded, const LiveState& snapshot)
{
    const auto reason = succeeded ? juce::String() : describeShortage (engine.getSampleMemoryShortage());
    const juce::ScopedLock lock (stateLock);
    const bool latest = job.sequence == latestLoadSequence.load();

    if (succeeded)
    {
        currentInstrumentPath = job.path;
        lastLoadedInstrumentPath = job.path;
        currentInstrumentIndex = job.index;
        engineMatchesCurrentPath = true;
        lastConsistentState = snapshot;
        if (job.sequence >= restoredStateSequence)
            restoredState.reset();
    }
    else
    {
        // The engine holds no instrument now. A load stopped by a newer request leaves the rest to that one.
        currentInstrumentPath.clear();
        currentInstrumentIndex = -1;
        if (latest)
        {
            pendingInstrumentPath.clear();
            lastFailure = { job.path, reason, job.restore, job.sequence };
        }
    }

    if (latest)
        lastLoadSucceeded = succeeded;
    finishedLoadSequence = job.sequence;
}

void CKVT::runApplyStateJob (const juce::String& path, const juce::MemoryBlock& state, std::uint64_t sequence)
{
    if (shuttingDown.load())
        return;

    const auto parsed = PluginStateBlock::parseSettings (state);
    LiveState snapshot;
    {
        // Loads run on this same thread, so the change is always granted here.
        const StructureChange change (*this);
        {
            // Only into the instrument the state was saved with: the load of that path may have failed.
            const juce::ScopedLock lock (stateLock);
            if (! change.granted() || currentInstrumentPath != path || ! engineMatchesCurrentPath)
                return;
        }

        if (parsed)
        {
            applySettingsPart (*parsed);
            reapplyHostChangesSince (sequence);
        }
        snapshot = takeLiveState (path);
    }

    const juce::ScopedLock lock (stateLock);
    lastConsistentState = snapshot;
    if (sequence >= restoredStateSequence)
        restoredState.reset();
}

bool CKVT::hasPendingJobs() const
{
    return loadPool != nullptr && loadPool->getNumJobs() > 0;
}

void CKVT::completeRequestsWhenOffline()
{
    if (! isNonRealtime())
        return;

    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    while (hasPendingJobs() && ! shuttingDown.load())
    {
        // The load may be waiting for a sample search that only this thread can run now.
        std::function<void()> search;
        if (onMessageThread)
        {
            const juce::ScopedLock lock (stateLock);
            search = std::exchange (searchForWaiter, nullptr);
        }

        if (search)
            search();
        else
            juce::Thread::sleep (1);
    }
}

juce::String CKVT::getInstrumentFolderSpec() const
{
    const juce::ScopedLock lock (stateLock);
    return instrumentFolderSpec;
}

juce::StringArray CKVT::getInstrumentPaths() const
{
    const juce::ScopedLock lock (stateLock);
    return instrumentPaths;
}

juce::String CKVT::getInstrumentName (const juce::String& path) const
{
    const juce::ScopedLock lock (stateLock);
    return instrumentNames[path];
}

juce::String CKVT::getCurrentInstrumentPath() const
{
    const juce::ScopedLock lock (stateLock);
    return currentInstrumentPath;
}

juce::String CKVT::getPendingInstrumentPath() const
{
    const juce::ScopedLock lock (stateLock);
    return pendingInstrumentPath;
}

std::optional<CKVT::LoadFailure> CKVT::getLoadFailure() const
{
    const juce::ScopedLock lock (stateLock);
    if (lastLoadSucceeded.load() || isLoadingInstrument() || lastFailure.request == 0)
        return std::nullopt;
    return lastFailure;
}

void CKVT::loadFailureShown (std::uint64_t request)
{
    const juce::ScopedLock lock (stateLock);
    if (lastFailure.request == request)
        lastFailure.shown = true;
}

juce::String CKVT::getLastLoadedInstrumentPath() const
{
    const juce::ScopedLock lock (stateLock);
    return lastLoadedInstrumentPath;
}
