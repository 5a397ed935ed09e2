/*
 * Tests how a missing sample is found. MissingSampleSearch::locate first looks under the
 * instrument's own folder, then under each folder remembered in the settings under
 * missingFolderKey, and only then calls the folder chooser. The chooser's answer is searched, and
 * the setting then holds that folder even if the file is not in it. A cancelled chooser, an empty
 * file, returns nothing and leaves the setting as it was. findFileInFolders is tested on its own:
 * its search ends despite a looping link, skips a folder named like the file, treats the name as a
 * pattern, and gives nothing for missing, relative or empty input.
 */
#include <gtest/gtest.h>

#include "plugin/InstrumentLibrary.h"
#include "plugin/MissingSampleSearch.h"
#include "tests/plugin/PluginTestFolder.h"

namespace
{
    // The chooser as a script: it answers with a folder (or cancels with an empty one) and records its calls.
    struct ScriptedChooser
    {
        // The folder returned on every call; a default juce::File stands for cancel.
        juce::File answer;
        // One entry per chooser call, holding the title it was given.
        juce::StringArray titles;

        MissingSampleSearch::FolderChooser function()
        {
            // Captures this, so the ScriptedChooser must outlive the function it returns; here
            // both live within the same loop pass.
            return [this] (const juce::String& title, const juce::File&) {
                titles.add (title);
                return answer;
            };
        }
    };
}

TEST (MissingSampleSearch, LooksInItsOwnFolderThenTheRememberedOnesThenAsks)
{
    PluginTestFolder root;
    const auto lib = root.get().getChildFile ("lib");
    const auto first = root.get().getChildFile ("first");
    const auto second = root.get().getChildFile ("second");
    const auto picked = root.get().getChildFile ("picked");
    const auto empty = root.get().getChildFile ("empty");
    const auto missingPath = lib.getChildFile ("smp/a.wav").getFullPathName();
    // Created once before the loop and never deleted by it, so answering with it picks a real
    // folder that holds nothing.
    empty.createDirectory();

    struct Case
    {
        const char* name;
        std::vector<juce::String> files;  // relative to the root
        juce::String remembered;
        juce::File chooserAnswer;
        juce::String expectedFound;      // relative to the root, empty for nothing
        juce::String expectedSetting;
        int expectedChooserCalls;
    };

    const auto rememberedBoth = first.getFullPathName() + ";" + second.getFullPathName();
    // The chooser runs only when no folder holds the file. The remembered list is searched in
    // order, so first wins over second even when second also has a.wav.
    const Case cases[] {
        { "moved into a sub-folder of its own", { "lib/smp/deeper/a.wav" }, {}, {}, "lib/smp/deeper/a.wav", {}, 0 },
        { "first remembered folder wins", { "second/a.wav", "first/x/a.wav" }, rememberedBoth, {}, "first/x/a.wav", rememberedBoth, 0 },
        { "own folder before remembered", { "lib/smp/a.wav", "first/a.wav" }, rememberedBoth, {}, "lib/smp/a.wav", rememberedBoth, 0 },
        { "nowhere, cancelled", {}, rememberedBoth, {}, {}, rememberedBoth, 1 },
        { "nowhere, no setting, cancelled", {}, {}, {}, {}, {}, 1 },
        { "picked folder holds it", { "picked/deep/a.wav" }, rememberedBoth, picked, "picked/deep/a.wav", picked.getFullPathName(), 1 },
        { "picked folder without it", {}, rememberedBoth, empty, {}, empty.getFullPathName(), 1 },
        { "other names do not count", { "first/b.wav", "first/a.wav.bak" }, first.getFullPathName(), {}, {}, first.getFullPathName(), 1 },
    };

    for (const auto& c : cases)
    {
        // Each case starts from fresh folders; picked is made again, empty, so a chooser answer
        // always names an existing folder.
        for (const auto& folder : { lib, first, second, picked })
            folder.deleteRecursively();
        picked.createDirectory();
        for (const auto& file : c.files)
            root.file (file);

        juce::PropertySet settings;
        // With nothing remembered the key stays absent; getValue then returns an empty string,
        // which matches the empty expectedSetting.
        if (c.remembered.isNotEmpty())
            settings.setValue (MissingSampleSearch::missingFolderKey, c.remembered);
        ScriptedChooser chooser { c.chooserAnswer, {} };

        const auto found = MissingSampleSearch::locate (missingPath, settings, chooser.function());
        EXPECT_EQ (found, c.expectedFound.isEmpty() ? juce::String() : root.get().getChildFile (c.expectedFound).getFullPathName())
            << c.name;
        EXPECT_EQ (settings.getValue (MissingSampleSearch::missingFolderKey), c.expectedSetting) << c.name;
        ASSERT_EQ (chooser.titles.size(), c.expectedChooserCalls) << c.name;
        if (c.expectedChooserCalls > 0)
        {
            // The title names only the file, not its path.
            EXPECT_EQ (chooser.titles[0], "Locate Sample Folder for a.wav") << c.name;
        }
    }
}

TEST (MissingSampleSearch, FolderSearchesEndAndSkipWhatIsNotAFile)
{
    PluginTestFolder root;
    root.file ("lib/sub/a.wav");
    const auto lib = root.get().getChildFile ("lib");
   #if ! defined(_WIN32)
    ASSERT_TRUE (lib.createSymbolicLink (lib.getChildFile ("sub/loop"), true));   // Windows links need a privilege
   #endif
    // Makes a folder called a.wav, which the search must not return as the file.
    root.get().getChildFile ("dir/a.wav").createDirectory();  // a folder named like the file

    struct Case
    {
        juce::String folders, name;
        juce::String expected;
    };

    // "*.wav" finding sub/a.wav shows the name is matched as a wildcard. A missing folder listed
    // first is skipped and the next one is still searched.
    const Case cases[] {
        { lib.getFullPathName(), "a.wav", lib.getChildFile ("sub/a.wav").getFullPathName() },
        { root.get().getChildFile ("dir").getFullPathName(), "a.wav", {} },
        { lib.getFullPathName(), "*.wav", lib.getChildFile ("sub/a.wav").getFullPathName() },  // names act as patterns
        { lib.getFullPathName(), "", {} },
        { "", "a.wav", {} },
        { "relative/lib", "a.wav", {} },
        { root.get().getChildFile ("missing").getFullPathName() + ";" + lib.getFullPathName(), "a.wav",
          lib.getChildFile ("sub/a.wav").getFullPathName() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MissingSampleSearch::findFileInFolders (c.folders, c.name), c.expected) << c.folders << " " << c.name;
}
