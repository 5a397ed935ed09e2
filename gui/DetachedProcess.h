#pragma once

#include <juce_core/juce_core.h>

// Starts a program that this process never waits for, such as the desktop's opener for a web address.
namespace DetachedProcess
{
// Runs arguments[0] (looked up on PATH unless it names a path) with the arguments, in a session of its own, with
// its output and errors discarded. The program is started by a short-lived intermediate process that this call
// reaps, so the program belongs to the system once the call returns and no defunct child is left behind. False
// when the program was not found or could not be started. Linux and BSD only.
bool start (const juce::StringArray& arguments);
} // namespace DetachedProcess
