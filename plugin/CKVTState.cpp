#include "plugin/CKVT.h"

#include "engine/InstrumentFileSettings.h"

#include "plugin/PluginPaths.h"
#include "plugin/PluginStateBlock.h"

void CKVT::getStateInformation (juce::MemoryBlock& destData)
{
    bool requested = false, consistent = true;
    LiveState lastConsistent;
    {
        // A restore that has not been applied yet (still loading, or its instrument is not on this machine) and a
        // load in progress are saved as requested; after a failed load, the last state that matched its instrument.
        const juce::ScopedLock lock (stateLock);
        requested = restoredState.getSize() > 0 || isLoadingInstrument();
        consistent = engineMatchesCurrentPath;
        // (Copying an empty juce::MemoryBlock over another hands memcpy a null pointer.)
        if (! requested && ! consistent && lastConsistentState.block.getSize() > 0)
            lastConsistent = lastConsistentState;
    }

    if (requested)
    {
        writeRequestedState (destData);
        return;
    }

    if (! consistent)
    {
        // With the host's changes made since it was taken, as they were meant for what plays.
        const auto taken = lastConsistent.hostChanges;
        if (lastConsistent.block.getSize() > 0)
            appendWithHostChanges (destData, lastConsistent.block,
                                   [taken] (const CKVTHostParameter& p) { return p.changeNumber.load() > taken; });
        else
            PluginStateBlock::appendPath (destData, {});
        return;
    }

    LiveState live;
    {
        const ModelAccess model (*this);
        if (! model.granted())
        {
            // A load has just begun.
            writeRequestedState (destData);
            return;
        }
        live = takeLiveState (getCurrentInstrumentPath());
    }

    const juce::ScopedLock lock (stateLock);
    lastConsistentState = live;
    destData.append (live.block.getData(), live.block.getSize());
}

void CKVT::writeRequestedState (juce::MemoryBlock& destData)
{
    // What the request will put in place, with the host's changes since it on top: a restore's block as it came, or
    // the requested instrument's path, which alone stands for its own settings while the host changed none.
    juce::MemoryBlock restored;
    juce::String path;
    std::uint64_t sinceRestore = 0, since = 0;
    {
        const juce::ScopedLock lock (stateLock);
        if (restoredState.getSize() > 0)
            restored = restoredState;
        sinceRestore = restoredStateHostChanges;
        path = pendingInstrumentPath;
        since = latestLoadSequence.load();
    }

    if (restored.getSize() > 0)
    {
        const HostChangeFilter sinceRestoring = [sinceRestore] (const CKVTHostParameter& p) { return p.changeNumber.load() > sinceRestore; };
        const auto split = PluginStateBlock::split (restored.getData(), restored.getSize());
        if (split && split->settingsPart.getSize() == 0)
            writePathWithHostChanges (destData, split->path, sinceRestoring);
        else
            appendWithHostChanges (destData, restored, sinceRestoring);
        return;
    }

    writePathWithHostChanges (destData, path,
                              [since] (const CKVTHostParameter& p) { return p.changedAtRequest.load() >= since; });
}

void CKVT::writePathWithHostChanges (juce::MemoryBlock& destData, const juce::String& path, const HostChangeFilter& wanted) const
{
    PluginStateBlock::appendPath (destData, path);
    if (! hostChanged (wanted) || ! PluginPaths::isRegularFile (path))
        return;

    if (const auto file = InstrumentFileSettings::read (path.toStdString()))
    {
        std::vector<const ZGroupSettings*> groups;
        for (const auto& group : file->groups)
            groups.push_back (&group);

        // A load makes the first group the current one.
        juce::MemoryBlock settingsPart;
        PluginStateBlock::appendSettings (settingsPart, file->instrument, groups, groups.empty() ? -1 : 0);
        writeHostChangesInto (settingsPart, wanted);
        destData.append (settingsPart.getData(), settingsPart.getSize());
    }
}

bool CKVT::hostChanged (const HostChangeFilter& wanted) const
{
    if (! hostParametersChanged.load())
        return false;
    for (const auto* parameter : hostParameters)
        if (wanted (*parameter))
            return true;
    return false;
}

void CKVT::appendWithHostChanges (juce::MemoryBlock& destData, const juce::MemoryBlock& state, const HostChangeFilter& wanted) const
{
    auto split = hostChanged (wanted) ? PluginStateBlock::split (state.getData(), state.getSize()) : std::nullopt;
    if (! split || ! writeHostChangesInto (split->settingsPart, wanted))
    {
        destData.append (state.getData(), state.getSize());
        return;
    }

    destData.append (state.getData(), state.getSize() - split->settingsPart.getSize());
    destData.append (split->settingsPart.getData(), split->settingsPart.getSize());
}

bool CKVT::writeHostChangesInto (juce::MemoryBlock& settingsPart, const HostChangeFilter& wanted) const
{
    const auto parsed = PluginStateBlock::parseSettings (settingsPart);
    if (! parsed)
        return false;

    ZInstrumentSettings instrument;
    readSettingsBlock (instrument, parsed->instrument, PluginStateBlock::instrumentBytes);
    const auto numGroups = static_cast<std::size_t> (parsed->groups != nullptr ? parsed->groupCount : 0);
    std::vector<ZGroupSettings> groups (numGroups);
    for (std::size_t i = 0; i < numGroups; ++i)
        readSettingsBlock (groups[i], parsed->groups + i * PluginStateBlock::groupBytes, PluginStateBlock::groupBytes);

    for (const auto* parameter : hostParameters)
    {
        if (! wanted (*parameter))
            continue;
        const auto index = static_cast<std::size_t> (parameter->getGroupIndex());
        parameter->writeValue (instrument, index < numGroups ? &groups[index] : nullptr);
    }

    auto* bytes = static_cast<std::uint8_t*> (settingsPart.getData());
    writeSettingsBlock (instrument, bytes);
    for (std::size_t i = 0; i < numGroups; ++i)
        writeSettingsBlock (groups[i], bytes + PluginStateBlock::settingsHeaderBytes + i * PluginStateBlock::groupBytes);
    return true;
}

CKVT::LiveState CKVT::takeLiveState (const juce::String& path)
{
    // Counted first: a change made meanwhile may be in the block or not, and counts as made after it.
    LiveState live;
    live.hostChanges = hostChangeCount.load();
    writeLiveState (live.block, path);
    return live;
}

void CKVT::writeLiveState (juce::MemoryBlock& destData, const juce::String& path)
{
    PluginStateBlock::appendPath (destData, path);

    std::vector<const ZGroupSettings*> groups;
    const int numGroups = engine.getNumGroups();
    groups.reserve (static_cast<std::size_t> (juce::jmax (0, numGroups)));
    for (int i = 0; i < numGroups; ++i)
        if (const auto* group = engine.getGroup (i))
            groups.push_back (&group->settings);

    PluginStateBlock::appendSettings (destData, engine.settings, groups, engine.getCurrentGroupIndex());
}

void CKVT::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
    completeRequestsWhenOffline();
}

void CKVT::restoreState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto split = PluginStateBlock::split (data, static_cast<std::size_t> (sizeInBytes));
    if (! split || split->path.isEmpty())
        return;

    const juce::ScopedLock request (requestLock);

    juce::MemoryBlock earlier;
    std::uint64_t earlierSequence = 0, earlierHostChanges = 0;
    {
        // Kept, and saved with the host's later changes, until the request below has applied it or a newer one has
        // loaded.
        const juce::ScopedLock lock (stateLock);
        if (restoredState.getSize() > 0)
            earlier = restoredState;
        earlierSequence = restoredStateSequence;
        earlierHostChanges = restoredStateHostChanges;
        restoredState.replaceAll (data, static_cast<std::size_t> (sizeInBytes));
        restoredStateSequence = requestSequence.load() + 1;
        restoredStateHostChanges = hostChangeCount.load();
    }

    // An instrument that is not on this machine is asked for too: its load fails, and nothing plays in its place.
    if (queueRequest (-1, split->path, split->settingsPart, true) == 0)
    {
        // Nothing to load or apply: the instrument is the one already requested and the block holds no settings, so
        // what plays is what the earlier request of that instrument puts in place, an earlier restore among them.
        const juce::ScopedLock lock (stateLock);
        const auto earlierSplit = PluginStateBlock::split (earlier.getData(), earlier.getSize());
        if (earlierSplit && earlierSplit->path == split->path)
        {
            restoredState = earlier;
            restoredStateSequence = earlierSequence;
            restoredStateHostChanges = earlierHostChanges;
        }
        else
        {
            restoredState.reset();
        }
    }
}

void CKVT::applySettingsPart (const PluginStateBlock::ParsedSettings& saved)
{
    // The caller holds the model lock with processing stopped: the active-group list is rebuilt.
    PluginStateBlock::restoreInstrumentFields (engine.settings, saved.instrument);
    engine.updateParameters();

    if (saved.groups != nullptr && saved.groupCount == engine.getNumGroups())
    {
        engine.deactivateAllGroups();

        for (int i = 0; i < saved.groupCount; ++i)
        {
            auto* group = engine.getGroup (i);
            if (group == nullptr)
                continue;

            PluginStateBlock::restoreGroupFields (group->settings,
                                                  saved.groups + static_cast<std::size_t> (i) * PluginStateBlock::groupBytes);
            group->updateZones();

            if (group->settings.active != 0)
                engine.activateGroup (group);
        }

        engine.selectGroup (saved.currentGroupIndex);
    }
}
