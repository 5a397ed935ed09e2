#include "plugin/CKVT.h"

#include <thread>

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
            parameter->applyToEngine();
}

void CKVT::hostParameterChanged (CKVTHostParameter& parameter)
{
    parameter.pending = true;
    parametersPending = true;
    editorRefreshWanted = true;

    // Possibly on the audio thread: one attempt, never a wait.
    const ModelAccess model (*this, false);
}
