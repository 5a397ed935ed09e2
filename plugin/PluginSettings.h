#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The user settings file "pluginsettings.xml", one object for every plug-in instance of the process, so that one
// instance never overwrites what another wrote. Changes are written 3 s after they are made and when the last
// instance goes.
class PluginSettings
{
public:
    PluginSettings();
    ~PluginSettings();

    juce::PropertiesFile& getFile() noexcept { return *file; }

    static juce::PropertiesFile::Options makeOptions();

    // The key of the library folder list: vendor ":" product ".instruments".
    static juce::String libraryKey (const juce::String& vendorName, const juce::String& productName);

private:
    std::unique_ptr<juce::PropertiesFile> file;

    JUCE_DECLARE_NON_COPYABLE (PluginSettings)
};
