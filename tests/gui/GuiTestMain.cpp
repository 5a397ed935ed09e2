#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "gui/CPlayerGUI.h"

// Components need JUCE's message manager on the test's thread, which thereby is the message thread. Painting
// into an image needs no display.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    // A surface is checked right after it is built: builds wait for their layout's whole read, unless a test of
    // the read's own timing says otherwise.
    CPlayerGUI::setBuildWait (600000);
    return RUN_ALL_TESTS();
}
