#include "engine/platform/OpenFileLimit.h"
#include "plugin/CKVT.h"

// JUCE's plug-in entry point: called by the VST3 wrapper for every new instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    raiseOpenFileLimit (CKVT::wantedOpenFiles);
    return new CKVT();
}
