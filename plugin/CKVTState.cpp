#include "plugin/CKVT.h"

#include "plugin/PluginPaths.h"
#include "plugin/PluginStateBlock.h"

void CKVT::getStateInformation (juce::MemoryBlock& destData)
{
    {
        // A restore that has not been applied yet (still loading, or its instrument is not on this machine)
        // is handed back as it came.
        const juce::ScopedLock lock (stateLock);
        if (restoredState.getSize() > 0)
        {
            destData.append (restoredState.getData(), restoredState.getSize());
            return;
        }
    }

    // While a load replaces the engine, or after one failed, the last state that matched its path is saved.
    const bool engineHeld = engineLock.tryEnter();
    bool live = false;
    {
        const juce::ScopedLock lock (stateLock);
        live = engineHeld && engineMatchesCurrentPath;
    }

    if (live)
    {
        juce::MemoryBlock block;
        writeLiveState (block);
        engineLock.exit();
        applyDeferredChanges();

        const juce::ScopedLock lock (stateLock);
        lastConsistentState = block;
        destData.append (block.getData(), block.getSize());
        return;
    }

    if (engineHeld)
    {
        engineLock.exit();
        applyDeferredChanges();
    }

    const juce::ScopedLock lock (stateLock);
    if (lastConsistentState.getSize() > 0)
        destData.append (lastConsistentState.getData(), lastConsistentState.getSize());
    else
        PluginStateBlock::appendPath (destData, {});
}

void CKVT::writeLiveState (juce::MemoryBlock& destData)
{
    PluginStateBlock::appendPath (destData, getCurrentInstrumentPath());

    std::vector<const ZGroupSettings*> groups;
    const int numGroups = engine.getNumGroups();
    groups.reserve (static_cast<std::size_t> (juce::jmax (0, numGroups)));
    for (int i = 0; i < numGroups; ++i)
        if (const auto* group = engine.getGroup (i))
            groups.push_back (&group->settings);

    PluginStateBlock::appendSettings (destData, engine.settings, groups, engine.getCurrentGroupIndex());
}

void CKVT::takeConsistentSnapshot()
{
    juce::MemoryBlock block;
    {
        const ScopedEngineLock engineGuard (*this);
        writeLiveState (block);
    }

    const juce::ScopedLock lock (stateLock);
    lastConsistentState = block;
}

void CKVT::setStateInformation (const void* data, int sizeInBytes)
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

void CKVT::applySavedState (const juce::MemoryBlock& state)
{
    const auto parsed = PluginStateBlock::parseSettings (state);
    if (! parsed)
        return;

    const ScopedEngineLock engineGuard (*this);
    applySettingsPart (*parsed);
}

void CKVT::applySettingsPart (const PluginStateBlock::ParsedSettings& saved)
{
    // Short enough to hold processing back: the active-group list is rebuilt while nothing renders.
    suspendProcessing (true);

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

    suspendProcessing (false);
}
