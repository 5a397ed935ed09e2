#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// Components need JUCE's message manager on the test's thread, which thereby is the message thread. Painting
// into an image needs no display.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
