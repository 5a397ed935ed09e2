#pragma once

#include <juce_core/juce_core.h>

// The instrument library: the ".zqx" files below a list of folders, in library order.
namespace InstrumentLibrary
{
    // Splits a ";"-separated folder list. A token in double quotes may contain ";" and keeps its inner blanks;
    // blank tokens are dropped.
    juce::StringArray splitFolderList (const juce::String& folderList);

    // Quotes a single folder so that splitFolderList gives it back whole.
    juce::String quoteFolder (const juce::String& folder);

    // Full paths of every "*.zqx" file anywhere below each folder, folders in list order. Symbolic links are
    // followed but never round a cycle; a missing or unreadable folder adds nothing. Folders listed twice, or
    // together with a sub-folder, give their files twice. Only regular files count (no pipes or devices).
    juce::StringArray findInstrumentFiles (const juce::StringArray& folders);

    // Sorts paths ascending by natural comparison of their upper-case forms (digit runs by value, case ignored).
    void sortIntoLibraryOrder (juce::StringArray& paths);
}
