/*
 * Finds a sample file by name below listed folders and decides which folders to try. locate first
 * tries the sample's own folder, then the list remembered in the settings, and calls the chooser
 * only when both searches fail. A confirmed choice is written back to the settings. locate wraps
 * each single folder with quoteFolder before handing it to findFileInFolders, so it survives list
 * splitting.
 */
#include "plugin/MissingSampleSearch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/InstrumentLibrary.h"
#include "plugin/PluginPaths.h"

namespace MissingSampleSearch
{
    juce::String findFileInFolders (const juce::String& folderList, const juce::String& fileName)
    {
        // An empty pattern is refused before any folder is walked.
        if (fileName.isEmpty())
            return {};

        for (const auto& folderName : InstrumentLibrary::splitFolderList (folderList))
        {
            if (! juce::File::isAbsolutePath (folderName) || ! juce::File (folderName).isDirectory())
                continue;

            // The first regular file in walk order wins; a directory or other non-regular entry of
            // that name is passed over.
            for (const auto& entry : juce::RangedDirectoryIterator (juce::File (folderName), true, fileName, juce::File::findFiles,
                                                                    juce::File::FollowSymlinks::noCycles))
            {
                const auto path = entry.getFile().getFullPathName();
                if (PluginPaths::isRegularFile (path))
                    return path;
            }
        }

        return {};
    }

    juce::String locate (const juce::String& samplePath, juce::PropertySet& settings, const FolderChooser& chooser)
    {
        const auto remembered = settings.getValue (missingFolderKey, {});

        auto path = samplePath;
       #if defined(_WIN32)
        // A path from the root without a drive is looked for on drive C:.
        if (path.startsWithChar ('/'))
            path = "c:" + path;
       #endif

        // Either separator ends the folder part, so 'D:\Kits\snare.wav' gives 'snare.wav' on any
        // platform. A path ending in a separator leaves nothing to look for.
        const auto fileName = PluginPaths::fileNameOf (path);
        if (fileName.isEmpty())
            return {};

        if (juce::File::isAbsolutePath (path))
        {
            const auto ownFolder = juce::File (path).getParentDirectory().getFullPathName();
            // The folder is quoted because it may itself contain ';', which would otherwise split
            // it into two folders.
            const auto found = findFileInFolders (InstrumentLibrary::quoteFolder (ownFolder), fileName);
            if (found.isNotEmpty())
                return found;
        }

        // The remembered setting may hold several folders, searched in list order.
        if (const auto found = findFileInFolders (remembered, fileName); found.isNotEmpty())
            return found;

        if (! chooser)
            return {};

        // The dialog opens in the remembered folder only when the whole setting is one absolute
        // path. A list, a quoted name or an empty setting starts at a default File.
        const auto start = juce::File::isAbsolutePath (remembered) ? juce::File (remembered) : juce::File();
        const auto chosen = chooser ("Locate Sample Folder for " + fileName, start);
        // A default File is how both a cancelled dialog and a missing display come back.
        if (chosen == juce::File())
            return {};

        const auto folder = chosen.getFullPathName();
        // The choice is stored before searching, so it replaces the list even when the file is not
        // there.
        settings.setValue (missingFolderKey, InstrumentLibrary::quoteFolder (folder));
        return findFileInFolders (InstrumentLibrary::quoteFolder (folder), fileName);
    }

    juce::File chooseFolderWithDialog (const juce::String& title, const juce::File& start)
    {
        // Without any display the modal dialog cannot appear, so this returns the same default
        // File that a cancel gives.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            return {};

        juce::FileChooser chooser (title, start, "*", true);
        if (! chooser.showDialog (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories, nullptr))
            return {};
        return chooser.getResult();
    }
}
