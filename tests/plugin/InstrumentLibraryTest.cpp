/*
 * Tests the instrument library helpers. splitFolderList splits a semicolon-separated list, trims
 * blanks and keeps a double-quoted name whole. quoteFolder quotes one folder so that it splits
 * back unchanged. sortIntoLibraryOrder orders paths naturally and ignores case.
 * findInstrumentFiles scans folders recursively for ".zqx" files. The scan tests build real
 * folders under a PluginTestFolder; off Windows they add a symbolic link that loops back, a named
 * pipe and an unreadable folder, to show that the scan finishes and skips what it cannot read.
 * Results from several list entries add up, so a repeated or nested folder gives the same file
 * more than once.
 */
#include <gtest/gtest.h>

#if ! defined(_WIN32)
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include "plugin/InstrumentLibrary.h"
#include "tests/plugin/PluginTestFolder.h"

namespace
{
    // Pairs a raw list with the folders splitFolderList must return, in that order.
    struct SplitCase
    {
        const char* list;
        std::vector<juce::String> folders;
    };

    // Turns the expected vector into a juce::StringArray so EXPECT_EQ compares values of the same
    // type.
    juce::StringArray asArray (const std::vector<juce::String>& v)
    {
        juce::StringArray a;
        for (const auto& s : v)
            a.add (s);
        return a;
    }
}

TEST (InstrumentLibrary, SplitsFolderListsWithQuotesAndBlanks)
{
    // Unquoted entries are trimmed and empty ones dropped, so " ; ;  ;" and "" give nothing.
    // Quoted entries keep an inner ";" and their blanks. Duplicates are kept, not merged.
    const SplitCase cases[] {
        { "/a/b", { "/a/b" } },
        { "/a;/b", { "/a", "/b" } },
        { " /a ; /b ;", { "/a", "/b" } },
        { "\"/lib;semi\";/other", { "/lib;semi", "/other" } },
        { "\" /padded \";/x", { " /padded ", "/x" } },
        { " ; ;  ;", {} },
        { "", {} },
        { "/same;/same", { "/same", "/same" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (InstrumentLibrary::splitFolderList (c.list), asArray (c.folders)) << c.list;
}

TEST (InstrumentLibrary, QuotedSingleFolderComesBackWhole)
{
    // Each folder must come back as exactly one entry; unquoted, "/a;b;c" would split into three.
    for (const juce::String folder : { "/plain/folder", "/with;semicolon", "/a;b;c" })
    {
        const auto folders = InstrumentLibrary::splitFolderList (InstrumentLibrary::quoteFolder (folder));
        ASSERT_EQ (folders.size(), 1) << folder;
        EXPECT_EQ (folders[0], folder);
    }
}

TEST (InstrumentLibrary, LibraryOrderIsNaturalAndIgnoresCase)
{
    juce::StringArray paths { "/lib/Piano 10.zqx", "/lib/piano 2.zqx", "/lib/Organ.zqx", "/lib/b/a.zqx", "/lib/B/c.zqx",
                              "/lib/a.zqx" };
    // Sorts the array in place.
    InstrumentLibrary::sortIntoLibraryOrder (paths);

    // Numbers compare by value, so "piano 2" comes before "Piano 10". Case is ignored, so
    // "/lib/b/a.zqx" and "/lib/B/c.zqx" are ordered by what follows the folder name, and
    // "/lib/a.zqx" comes first.
    const juce::StringArray expected { "/lib/a.zqx", "/lib/b/a.zqx", "/lib/B/c.zqx", "/lib/Organ.zqx", "/lib/piano 2.zqx",
                                       "/lib/Piano 10.zqx" };
    EXPECT_EQ (paths, expected);
}

TEST (InstrumentLibrary, FindsInstrumentsRecursivelyAndSkipsWhatCannotBeRead)
{
    PluginTestFolder root;
    const auto lib = root.get().getChildFile ("Lib");
    root.file ("Lib/Organ.zqx");
    root.file ("Lib/Sub/Deep/x.zqx");
    root.file ("Lib/readme.txt");
    root.file ("Lib/notzqx.zqx.bak");
    // "Lib;Semi" is a sibling of Lib, not inside it, so semi.zqx must not be found.
    root.file ("Lib;Semi/semi.zqx");

    const auto locked = lib.getChildFile ("Locked");
    bool lockedIsReadable = false;
   #if ! defined(_WIN32)
    // A symbolic link back to the library's root, and a pipe named like an instrument: neither may hang.
    ASSERT_TRUE (lib.createSymbolicLink (lib.getChildFile ("Sub/loop"), true));
    ASSERT_EQ (mkfifo (lib.getChildFile ("pipe.zqx").getFullPathName().toRawUTF8(), 0600), 0);

    // A folder nobody may read (when the tests run as root it stays readable, and its file counts).
    root.file ("Lib/Locked/hidden.zqx");
    // Mode 0 removes all access; the access call then reports whether this process can still read
    // the folder anyway.
    chmod (locked.getFullPathName().toRawUTF8(), 0);
    lockedIsReadable = access (locked.getFullPathName().toRawUTF8(), R_OK | X_OK) == 0;
   #endif

    auto found = InstrumentLibrary::findInstrumentFiles ({ lib.getFullPathName() });
   #if ! defined(_WIN32)
    // Access is given back right after the scan, whatever the scan found.
    chmod (locked.getFullPathName().toRawUTF8(), 0700);
   #endif

    juce::StringArray expected { lib.getChildFile ("Organ.zqx").getFullPathName(),
                                 lib.getChildFile ("Sub/Deep/x.zqx").getFullPathName() };
    if (lockedIsReadable)
        expected.add (locked.getChildFile ("hidden.zqx").getFullPathName());

    // Both lists are sorted the same way, because the order of the scan is not what this test
    // checks.
    found.sort (false);
    expected.sort (false);
    EXPECT_EQ (found, expected);
}

TEST (InstrumentLibrary, FolderListsAddUpInListOrder)
{
    PluginTestFolder root;
    root.file ("A/one.zqx");
    root.file ("A/Sub/two.zqx");
    root.file ("B;C/three.zqx");
    const auto a = root.get().getChildFile ("A").getFullPathName();
    const auto sub = root.get().getChildFile ("A/Sub").getFullPathName();
    const auto semi = root.get().getChildFile ("B;C").getFullPathName();

    struct Case
    {
        juce::String list;
        int expectedCount;
    };

    // Counts are per entry and summed: A listed twice counts its two files twice. Quoted "B;C"
    // finds three.zqx. Missing, relative and blank entries add nothing.
    const Case cases[] {
        { a, 2 },
        { a + ";" + sub, 3 },                       // a sub-folder listed too gives its file twice
        { a + ";" + a, 4 },
        { InstrumentLibrary::quoteFolder (semi), 1 },
        { semi, 0 },                                // unquoted, ";" splits the name into two missing folders
        { root.get().getChildFile ("missing").getFullPathName(), 0 },
        { "relative/folder", 0 },
        { " ; ", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (InstrumentLibrary::findInstrumentFiles (InstrumentLibrary::splitFolderList (c.list)).size(), c.expectedCount)
            << c.list;
}
