#include "plugin/CKVT.h"

#include "plugin/PluginPaths.h"
#include "plugin/PluginStateBlock.h"

void CKVT::getStateInformation (juce::MemoryBlock& destData)
{
    {
        // A restore that has not been applied yet (still loading, or its instrument is not on this machine) is
        // handed back as it came; during a load the instrument asked for is saved; after a failed load, the last
        // state that matched its instrument.
        const juce::ScopedLock lock (stateLock);
        if (restoredState.getSize() > 0)
        {
            destData.append (restoredState.getData(), restoredState.getSize());
            return;
        }
        if (isLoadingInstrument())
        {
            writeRequestedState (destData);
            return;
        }
        if (! engineMatchesCurrentPath)
        {
            if (lastConsistentState.getSize() > 0)
                destData.append (lastConsistentState.getData(), lastConsistentState.getSize());
            else
                PluginStateBlock::appendPath (destData, {});
            return;
        }
    }

    juce::MemoryBlock block;
    {
        const ModelAccess model (*this);
        if (! model.granted())
        {
            // A load has just begun.
            const juce::ScopedLock lock (stateLock);
            writeRequestedState (destData);
            return;
        }
        writeLiveState (block, getCurrentInstrumentPath());
    }

    const juce::ScopedLock lock (stateLock);
    lastConsistentState = block;
    destData.append (block.getData(), block.getSize());
}

void CKVT::writeRequestedState (juce::MemoryBlock& destData)
{
    // Called under stateLock. The instrument's own settings are what it will have: its path alone says so.
    if (restoredState.getSize() > 0)
        destData.append (restoredState.getData(), restoredState.getSize());
    else
        PluginStateBlock::appendPath (destData, pendingInstrumentPath);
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
    const bool loadable = PluginPaths::isRegularFile (split->path);

    {
        // Kept and saved as it is until the request below has applied it or a newer one has loaded.
        const juce::ScopedLock lock (stateLock);
        restoredState.replaceAll (data, static_cast<std::size_t> (sizeInBytes));
        restoredStateSequence = requestSequence.load() + 1;
    }

    if (! loadable)
        return;

    if (queueRequest (-1, split->path, split->settingsPart, true) == 0)
    {
        // Nothing to load or apply: the instrument is the one already requested and the block holds no settings.
        const juce::ScopedLock lock (stateLock);
        restoredState.reset();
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
