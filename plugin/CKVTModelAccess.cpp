#include "plugin/CKVT.h"

#include <thread>

#include "engine/ZGroup.h"

CKVT::ModelAccess::ModelAccess (CKVT& processorToUse, bool waitForOthers) : processor (processorToUse)
{
    auto& lock = processor.engine.getModelLock();
    for (;;)
    {
        if (lock.try_lock())
        {
            // A parameter that found the lock taken may have come before this; its holder may not have seen it.
            holding = true;
            processor.applyPendingParameters();
            return;
        }

        // A load holds the lock for its whole length; everyone else lets it go within moments.
        if (! waitForOthers || processor.loadRunning.load())
            return;

        std::this_thread::yield();
    }
}

CKVT::ModelAccess::~ModelAccess()
{
    if (holding)
        processor.releaseModel();
}

CKVT::StructureChange::StructureChange (CKVT& processor)
    : model (processor), callback (processor.getCallbackLock())
{
}

CKVT::ProcessingPause::ProcessingPause (CKVT& processorToUse) : processor (processorToUse)
{
    const juce::ScopedLock lock (processor.pauseLock);
    if (processor.pauseCount++ == 0)
        processor.suspendProcessing (true);
}

CKVT::ProcessingPause::~ProcessingPause()
{
    const juce::ScopedLock lock (processor.pauseLock);
    if (--processor.pauseCount == 0)
        processor.suspendProcessing (false);
}

void CKVT::releaseModel()
{
    // A parameter that found the lock taken is applied here. One that arrives after the check below finds the lock
    // free, unless another thread has taken it, which then applies it in turn.
    auto& lock = engine.getModelLock();
    for (;;)
    {
        applyPendingParameters();
        lock.unlock();
        if (! parametersPending.load() || ! lock.try_lock())
            return;
    }
}

void CKVT::applyPendingParameters()
{
    if (! parametersPending.exchange (false))
        return;

    for (auto* parameter : hostParameters)
        if (parameter->pending.exchange (false))
            applyHostParameter (*parameter);
}

void CKVT::applyHostParameter (const CKVTHostParameter& parameter)
{
    // Called with the model lock held. A group parameter addresses the loaded instrument's group by index.
    const int index = parameter.getGroupIndex();
    auto* group = index >= 0 && index < engine.getNumGroups() ? engine.getGroup (index) : nullptr;
    if (! parameter.writeValue (engine.settings, group != nullptr ? &group->settings : nullptr))
        return;

    if (index >= 0)
        group->updateZones();
    else
        engine.updateParameters();
}

void CKVT::reapplyHostChangesSince (std::uint64_t request)
{
    // Called with the model lock held. A change that comes after this look is applied as any other: at once, or by
    // the lock's holder.
    if (! hostParametersChanged.load())
        return;

    for (auto* parameter : hostParameters)
    {
        if (parameter->changedAtRequest.load() >= request)
        {
            parameter->pending = false;
            applyHostParameter (*parameter);
        }
    }
}

void CKVT::hostParameterChanged (CKVTHostParameter& parameter)
{
    // Stamped before it is marked pending: whoever applies it also sees which requests it came after.
    parameter.changeNumber = ++hostChangeCount;
    parameter.changedAtRequest = requestSequence.load();
    hostParametersChanged = true;
    parameter.pending = true;
    parametersPending = true;
    editorRefreshWanted = true;

    // Possibly on the audio thread: one attempt, never a wait.
    const ModelAccess model (*this, false);
}
