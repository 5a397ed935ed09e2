#pragma once

#include <functional>

#include <juce_data_structures/juce_data_structures.h>

// The search for a sample file that an instrument names but that cannot be opened: the sample's own folder, then
// the folders remembered under "missing folder" in the user settings, then a folder the user picks.
namespace MissingSampleSearch
{
    // Asks the user for a folder: the chooser's title and start; a default File when cancelled.
    using FolderChooser = std::function<juce::File (const juce::String& title, const juce::File& start)>;

    inline const juce::String missingFolderKey { "missing folder" };

    // The first file named `fileName` (a wildcard pattern) anywhere below the folders of a ";"-separated list, in
    // list order. Symbolic links never lead round a cycle; only regular files count.
    juce::String findFileInFolders (const juce::String& folderList, const juce::String& fileName);

    // The file found for a sample path, or empty. Runs on the message thread: the chooser is modal. A confirmed
    // folder replaces the remembered ones, also when it does not hold the file. An empty setting means no
    // remembered folders: no search ever walks a whole drive.
    juce::String locate (const juce::String& samplePath, juce::PropertySet& settings, const FolderChooser& chooser);

    // The plug-in's chooser: the system's folder dialog, or nothing when there is no display to show it on.
    juce::File chooseFolderWithDialog (const juce::String& title, const juce::File& start);
}
