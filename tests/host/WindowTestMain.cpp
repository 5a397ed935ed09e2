#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "tests/host/LenientXErrors.h"

// The window tests need a display (the suite runs them under Xvfb); the host's thread is JUCE's message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    installLenientXErrorHandler();
    return RUN_ALL_TESTS();
}
