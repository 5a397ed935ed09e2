/*
 * Tests PluginPaths. It checks that the default instrument library lies beside the plug-in module
 * or its ".vst3" bundle and that the module file exists. It checks where the user settings file
 * goes when the settings-home variable, or XDG_CONFIG_HOME on Linux, is set, empty or relative,
 * and which paths count as regular files. It also checks that raising the open-file limit never
 * lowers it. The environment tests save each variable first and restore or unset it at the end, so
 * later tests see the same environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#if ! defined(_WIN32)
 #include <sys/stat.h>
#endif

#include "engine/platform/OpenFileLimit.h"
#include "plugin/PluginPaths.h"
#include "tests/plugin/PluginTestFolder.h"
#include "tests/support/Environment.h"

TEST (PluginPaths, DefaultLibraryFolderLiesNextToTheModuleOrItsBundle)
{
    struct Case
    {
        const char* module;
        const char* folder;
    };

    // A module inside "Name.vst3/Contents/<architecture>" gets "Name.instruments" beside the
    // bundle. Otherwise the folder goes beside the module itself, with the module's extension, if
    // any, replaced.
    const Case cases[] {
       #if defined(_WIN32)
        { "C:\\Program Files\\Common Files\\VST3\\Tansy Sampler Player.vst3\\Contents\\x86_64-win\\Tansy Sampler Player.vst3",
          "C:\\Program Files\\Common Files\\VST3\\Tansy Sampler Player.instruments" },
        { "C:\\Plugins\\Name.vst3", "C:\\Plugins\\Name.instruments" },
        { "C:\\Plugins\\Other\\Contents\\x86_64-win\\Name.vst3", "C:\\Plugins\\Other\\Contents\\x86_64-win\\Name.instruments" },
       #else
        { "/home/u/.vst3/Tansy Sampler Player.vst3/Contents/x86_64-linux/Tansy Sampler Player.so",
          "/home/u/.vst3/Tansy Sampler Player.instruments" },
        { "/plugins/Name.vst3/Contents/aarch64-linux/Name.so", "/plugins/Name.instruments" },
        { "/plugins/Name.so", "/plugins/Name.instruments" },
        { "/plugins/Name", "/plugins/Name.instruments" },
        { "/plugins/Other/Contents/x86_64-linux/Name.so", "/plugins/Other/Contents/x86_64-linux/Name.instruments" },
       #endif
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginPaths::defaultLibraryFolder (juce::File (c.module)).getFullPathName(), juce::String (c.folder)) << c.module;

    // An empty module file gives an empty folder rather than some path built from nothing.
    EXPECT_EQ (PluginPaths::defaultLibraryFolder (juce::File()), juce::File());
}

TEST (PluginPaths, ModuleFileIsTheBinaryHoldingThePluginCode)
{
    const auto module = PluginPaths::getPluginModuleFile();
    // The module path must name an existing file, not a folder.
    EXPECT_TRUE (module.existsAsFile()) << module.getFullPathName();
}

// The moved settings folder wins on every platform; an empty or relative value leaves the platform's folder.
TEST (PluginPaths, UserSettingsFileFollowsTheMovedSettingsFolder)
{
    const auto* oldHome = std::getenv (PluginPaths::settingsHomeVariable);
    // Copied into a std::string because the pointer from getenv may not stay valid once the
    // variable changes.
    const std::string savedHome = oldHome != nullptr ? oldHome : "";

    unsetEnvironmentVariable (PluginPaths::settingsHomeVariable);
    // With the variable unset, the file is pluginsettings.xml inside a folder named after the
    // plug-in in the platform's own settings location.
    const auto platformFile = PluginPaths::userSettingsFile ("Tansy Sampler Player");
    EXPECT_EQ (platformFile.getFileName(), juce::String ("pluginsettings.xml"));
    EXPECT_EQ (platformFile.getParentDirectory().getFileName(), juce::String ("Tansy Sampler Player"));

    const auto moved = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tansy-settings");
    setEnvironmentVariable (PluginPaths::settingsHomeVariable, moved.getFullPathName().toStdString());
    EXPECT_EQ (PluginPaths::userSettingsFile ("Tansy Sampler Player"),
               moved.getChildFile ("Tansy Sampler Player").getChildFile ("pluginsettings.xml"));

    // An empty value and a relative value both fall back to the same file as an unset variable.
    for (const char* unusable : { "", "relative/config" })
    {
        setEnvironmentVariable (PluginPaths::settingsHomeVariable, unusable);
        EXPECT_EQ (PluginPaths::userSettingsFile ("Tansy Sampler Player"), platformFile) << unusable;
    }

    // An absent variable is unset again rather than set empty, since this test treats an empty
    // value as a case of its own.
    if (oldHome != nullptr)
        setEnvironmentVariable (PluginPaths::settingsHomeVariable, savedHome);
    else
        unsetEnvironmentVariable (PluginPaths::settingsHomeVariable);
}

#if defined(__linux__)
TEST (PluginPaths, UserSettingsFileFollowsTheConfigurationFolder)
{
    const auto* oldXdg = std::getenv ("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";

    // An absolute XDG_CONFIG_HOME is used as given.
    setEnvironmentVariable ("XDG_CONFIG_HOME", "/tmp/xdg-config");
    EXPECT_EQ (PluginPaths::userSettingsFile ("Tansy Sampler Player").getFullPathName(),
               juce::String ("/tmp/xdg-config/Tansy Sampler Player/pluginsettings.xml"));

    for (const char* unusable : { "", "relative/config" })
    {
        setEnvironmentVariable ("XDG_CONFIG_HOME", unusable);
        // Empty or relative values fall back to ".config" in the home folder.
        EXPECT_EQ (PluginPaths::userSettingsFile ("Tansy Sampler Player"),
                   juce::File ("~").getChildFile (".config/Tansy Sampler Player/pluginsettings.xml"))
            << unusable;
    }

    if (oldXdg != nullptr)
        setEnvironmentVariable ("XDG_CONFIG_HOME", savedXdg);
    else
        unsetEnvironmentVariable ("XDG_CONFIG_HOME");
}
#endif

TEST (PluginPaths, OnlyRegularFilesCountAsLoadable)
{
    PluginTestFolder root;
    const auto file = root.file ("a.zqx");
   #if ! defined(_WIN32)
    const auto pipe = root.get().getChildFile ("pipe.zqx");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
   #endif

    struct Case
    {
        juce::String path;
        bool loadable;
    };

    // Only an existing regular file named by an absolute path counts. A pipe, a device, a folder,
    // a missing file, a relative path, a Windows-style path that does not exist, and an empty path
    // do not.
    const Case cases[] {
        { file.getFullPathName(), true },
       #if ! defined(_WIN32)
        { pipe.getFullPathName(), false },
        { "/dev/null", false },
       #endif
        { root.get().getFullPathName(), false },
        { root.get().getChildFile ("missing.zqx").getFullPathName(), false },
        { "a.zqx", false },
        { "C:\\Instruments\\a.zqx", false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginPaths::isRegularFile (c.path), c.loadable) << c.path;
}

TEST (OpenFileLimit, RaisesButNeverLowers)
{
    const long before = currentOpenFileLimit();
    ASSERT_GT (before, 0);

    // A request below the current limit returns the current limit and changes nothing.
    EXPECT_EQ (raiseOpenFileLimit (1), before);
    EXPECT_EQ (currentOpenFileLimit(), before);

    // The system may cap the request, so the result is only known to be no lower than before, and
    // it must equal the limit now in force.
    const long raised = raiseOpenFileLimit (before + 16);
    EXPECT_GE (raised, before);
    EXPECT_EQ (raised, currentOpenFileLimit());
}
