#pragma once

#include "plugin/PluginPaths.h"
#include "tests/support/Environment.h"

#include <juce_data_structures/juce_data_structures.h>

// A private folder for a hosted plug-in: "Library" for its instruments and "config" for its user settings, whose
// library key names that folder. The plug-in's settings folder points there from construction until destruction.
struct HostTestFolder
{
    explicit HostTestFolder (const juce::String& prefix)
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + juce::Uuid().toString())),
          library (root.getChildFile ("Library"))
    {
        library.createDirectory();
        setEnvironmentVariable (PluginPaths::settingsHomeVariable, root.getChildFile ("config").getFullPathName().toStdString());
    }

    ~HostTestFolder()
    {
        unsetEnvironmentVariable (PluginPaths::settingsHomeVariable);
        root.deleteRecursively();
    }

    // Writes the user settings that name the library; false when they could not be saved.
    bool writeSettings() const
    {
        return writeSetting ("Tansysoft:Tansy Sampler Player.instruments", library.getFullPathName());
    }

    // Sets one key of the user settings; false when they could not be saved.
    bool writeSetting (const juce::String& key, const juce::String& value) const
    {
        return writeSettingTo (root.getChildFile ("config/Tansy Sampler Player/pluginsettings.xml"), key, value);
    }

    // Writes a user settings file whose library key names the folder.
    static bool writeLibrarySetting (const juce::File& settingsFile, const juce::File& folder)
    {
        return writeSettingTo (settingsFile, "Tansysoft:Tansy Sampler Player.instruments", folder.getFullPathName());
    }

    static bool writeSettingTo (const juce::File& settingsFile, const juce::String& key, const juce::String& value)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "pluginsettings";
        options.filenameSuffix = "xml";
        juce::PropertiesFile settings (settingsFile, options);
        settings.setValue (key, value);
        return settings.save();
    }

    const juce::File root, library;

    JUCE_DECLARE_NON_COPYABLE (HostTestFolder)
};
