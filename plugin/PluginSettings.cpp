/*
 * Opens the user settings file as a JUCE PropertiesFile at the path that PluginPaths chooses, with
 * every option set in one place. Pending changes are written out on destruction.
 */
#include "plugin/PluginSettings.h"

#include "plugin/PluginPaths.h"

namespace
{
    const juce::String productFolderName ("Tansy Sampler Player");
}

PluginSettings::PluginSettings()
    : file (std::make_unique<juce::PropertiesFile> (PluginPaths::userSettingsFile (productFolderName), makeOptions()))
{
}

PluginSettings::~PluginSettings()
{
    // Writes any change that the 3000 ms save timer has not yet flushed.
    file->saveIfNeeded();
}

juce::PropertiesFile::Options PluginSettings::makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "pluginsettings";
    options.filenameSuffix = "xml";
    options.folderName = productFolderName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    // Keys match regardless of case, so differently cased spellings of a key read the same value.
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::String PluginSettings::libraryKey (const juce::String& vendorName, const juce::String& productName)
{
    // Vendor 'V' and product 'P' give 'V:P.instruments'.
    return vendorName + ":" + productName + ".instruments";
}
