#pragma once

#include <juce_core/juce_core.h>

// Where the plug-in finds its files.
namespace PluginPaths
{
    // The module file (shared library) that holds the plug-in's code, or a default File when it cannot be found.
    juce::File getPluginModuleFile();

    // The default library folder for a module: "<Name>.instruments" next to the module, where Name is the module's
    // file name without its extension. A module inside a VST3 bundle (Name.vst3/Contents/<arch>/Name.so) counts as
    // the bundle, so the folder lies next to the bundle that a user installs.
    juce::File defaultLibraryFolder (const juce::File& moduleFile);

    // A file that can be opened for reading without blocking: an absolute path naming an existing regular file
    // (no directory, device or pipe).
    bool isRegularFile (const juce::String& path);

    // The last part of a path written with either separator, whatever the platform: a stored path may come from
    // another machine.
    juce::String fileNameOf (const juce::String& path);

    // The environment variable that moves the settings on every platform: an absolute folder path that takes the
    // place of the platform's configuration folder.
    inline constexpr const char* settingsHomeVariable = "TANSY_SETTINGS_HOME";

    // The user settings file "pluginsettings.xml" in the folder named after the product: in $TANSY_SETTINGS_HOME
    // when that is set to an absolute path, else on Linux in $XDG_CONFIG_HOME (or ~/.config), elsewhere where
    // JUCE keeps an application's user settings.
    juce::File userSettingsFile (const juce::String& productName);
}
