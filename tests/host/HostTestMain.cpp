#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// The host runs on the test's thread, which is JUCE's message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
