#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "engine/platform/OpenFileLimit.h"
#include "plugin/PluginPaths.h"
#include "tests/plugin/PluginTestFolder.h"

TEST (PluginPaths, DefaultLibraryFolderLiesNextToTheModuleOrItsBundle)
{
    struct Case
    {
        const char* module;
        const char* folder;
    };

    const Case cases[] {
        { "/home/u/.vst3/Tansy Sampler Player.vst3/Contents/x86_64-linux/Tansy Sampler Player.so",
          "/home/u/.vst3/Tansy Sampler Player.instruments" },
        { "/plugins/Name.vst3/Contents/aarch64-linux/Name.so", "/plugins/Name.instruments" },
        { "/plugins/Name.so", "/plugins/Name.instruments" },
        { "/plugins/Name", "/plugins/Name.instruments" },
        { "/plugins/Other/Contents/x86_64-linux/Name.so", "/plugins/Other/Contents/x86_64-linux/Name.instruments" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginPaths::defaultLibraryFolder (juce::File (c.module)).getFullPathName(), juce::String (c.folder)) << c.module;

    EXPECT_EQ (PluginPaths::defaultLibraryFolder (juce::File()), juce::File());
}

TEST (PluginPaths, ModuleFileIsTheBinaryHoldingThePluginCode)
{
    const auto module = PluginPaths::getPluginModuleFile();
    EXPECT_TRUE (module.existsAsFile()) << module.getFullPathName();
}

TEST (PluginPaths, UserSettingsFileFollowsTheConfigurationFolder)
{
    const auto* oldXdg = std::getenv ("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";

    setenv ("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
    EXPECT_EQ (PluginPaths::userSettingsFile ("Tansy Sampler Player").getFullPathName(),
               juce::String ("/tmp/xdg-config/Tansy Sampler Player/pluginsettings.xml"));

    for (const char* unusable : { "", "relative/config" })
    {
        setenv ("XDG_CONFIG_HOME", unusable, 1);
        EXPECT_EQ (PluginPaths::userSettingsFile ("Tansy Sampler Player"),
                   juce::File ("~").getChildFile (".config/Tansy Sampler Player/pluginsettings.xml"))
            << unusable;
    }

    if (oldXdg != nullptr)
        setenv ("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else
        unsetenv ("XDG_CONFIG_HOME");
}

TEST (PluginPaths, OnlyRegularFilesCountAsLoadable)
{
    PluginTestFolder root;
    const auto file = root.file ("a.zqx");
    const auto pipe = root.get().getChildFile ("pipe.zqx");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::String path;
        bool loadable;
    };

    const Case cases[] {
        { file.getFullPathName(), true },
        { pipe.getFullPathName(), false },
        { root.get().getFullPathName(), false },
        { root.get().getChildFile ("missing.zqx").getFullPathName(), false },
        { "a.zqx", false },
        { "C:\\Instruments\\a.zqx", false },
        { "/dev/null", false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginPaths::isRegularFile (c.path), c.loadable) << c.path;
}

TEST (OpenFileLimit, RaisesButNeverLowers)
{
    const long before = currentOpenFileLimit();
    ASSERT_GT (before, 0);

    EXPECT_EQ (raiseOpenFileLimit (1), before);
    EXPECT_EQ (currentOpenFileLimit(), before);

    const long raised = raiseOpenFileLimit (before + 16);
    EXPECT_GE (raised, before);
    EXPECT_EQ (raised, currentOpenFileLimit());
}
