#include "plugin/CKVT.h"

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

        newLoad = path.isNotEmpty() && path != pendingInstrumentPath;
        if (newLoad)
            pendingInstrumentPath = path;
    }

    if (newLoad)
    {
        juce::String vendor;
        loadingColour = PluginPaths::isRegularFile (path) ? probeHeader (path, vendor, true) : 0u;

        const auto sequence = ++requestSequence;
        latestLoadSequence = sequence;

        loadPool->removeAllJobs (false, 1000);
        loadPool->addJob ([this, path, index, state, sequence] { runLoadJob (path, index, state, sequence); });
        return sequence;
    }

    if (restoreOnly && state.getSize() > 0)
    {
        const auto sequence = ++requestSequence;
        loadPool->addJob ([this, path, state, sequence] { runApplyStateJob (path, state, sequence); });
        return sequence;
    }

    return 0;
}

void CKVT::runLoadJob (const juce::String& path, int index, const juce::MemoryBlock& state, std::uint64_t sequence)
{
    bool succeeded = false;

    if (! shuttingDown.load())
    {
        const ScopedEngineLock engineGuard (*this);
        {
            const juce::ScopedLock stateGuard (stateLock);
            engineMatchesCurrentPath = false;
        }

        loadProgressValue = 0.0f;
        suspendProcessing (true);
        succeeded = PluginPaths::isRegularFile (path) && engine.loadFromFile (path.toStdString());
        applyRequestedSampleRate();
        suspendProcessing (false);
    }

    lastLoadSucceeded = succeeded;

    if (succeeded)
    {
        {
            const juce::ScopedLock stateGuard (stateLock);
            currentInstrumentPath = path;
            engineMatchesCurrentPath = true;
        }
        currentInstrumentIndex = index;

        applySavedState (state);
        finishRestore (sequence);
        takeConsistentSnapshot();
    }

    finishedLoadSequence = sequence;
}

void CKVT::runApplyStateJob (const juce::String& path, const juce::MemoryBlock& state, std::uint64_t sequence)
{
    if (shuttingDown.load())
        return;

    {
        // Only into the instrument the state was saved with: the load of that path may have failed.
        const juce::ScopedLock lock (stateLock);
        if (currentInstrumentPath != path || ! engineMatchesCurrentPath)
            return;
    }

    applySavedState (state);
    finishRestore (sequence);
    takeConsistentSnapshot();
}

void CKVT::finishRestore (std::uint64_t sequence)
{
    const juce::ScopedLock lock (stateLock);
    if (sequence >= restoredStateSequence)
        restoredState.reset();
}

bool CKVT::hasPendingJobs() const
{
    return loadPool != nullptr && loadPool->getNumJobs() > 0;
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
