/*
 * Turns a stored folder list into folder names and back, walks those folders for instrument files
 * and orders the paths. findInstrumentFiles gives paths in walk order, folder by folder.
 * sortIntoLibraryOrder then rearranges them in place.
 */
#include "plugin/InstrumentLibrary.h"

#include "plugin/PluginPaths.h"

namespace InstrumentLibrary
{
    juce::StringArray splitFolderList (const juce::String& folderList)
    {
        juce::StringArray folders;
        // The quote character keeps a quoted ';' inside its token but leaves the quotes on it: `a;
        // "b;c" ;` gives a, "b;c" and an empty token, which the next steps drop or unquote.
        folders.addTokens (folderList, ";", "\"");
        folders.trim();
        folders.removeEmptyStrings (true);

        // Quotes come off only after trimming, so blanks inside the quotes survive.
        for (auto& folder : folders)
            folder = folder.unquoted();

        return folders;
    }

    juce::String quoteFolder (const juce::String& folder)
    {
        // A folder without ';' is left bare, since splitting returns it whole anyway.
        return folder.containsChar (';') ? folder.quoted() : folder;
    }

    juce::StringArray findInstrumentFiles (const juce::StringArray& folders)
    {
        juce::StringArray paths;

        for (const auto& folderName : folders)
        {
            // A relative name gives no folder to walk and is skipped rather than resolved against
            // the working directory.
            if (! juce::File::isAbsolutePath (folderName))
                continue;

            const juce::File folder (folderName);
            if (! folder.isDirectory())
                continue;

            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.zqx", juce::File::findFiles,
                                                                    juce::File::FollowSymlinks::noCycles))
            {
                const auto path = entry.getFile().getFullPathName();
                if (PluginPaths::isRegularFile (path))
                    paths.add (path);
            }
        }

        return paths;
    }

    void sortIntoLibraryOrder (juce::StringArray& paths)
    {
        // The sort is stable, so paths that compare equal keep their found order. 'Kit 2' sorts
        // before 'kit 10'.
        std::stable_sort (paths.begin(), paths.end(), [] (const juce::String& a, const juce::String& b) {
            return a.toUpperCase().compareNatural (b.toUpperCase()) < 0;
        });
    }
}
