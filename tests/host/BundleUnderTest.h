#pragma once

#include <juce_core/juce_core.h>

// What a host is given of the built module: the bundle (the module lies in <bundle>/Contents/<arch>/); JUCE's host
// on Windows loads the module file itself.
inline juce::File bundleUnderTest()
{
   #if defined(_WIN32)
    return juce::File (TANSY_VST3_MODULE);
   #else
    return juce::File (TANSY_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
   #endif
}
