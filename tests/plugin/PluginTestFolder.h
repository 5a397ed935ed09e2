#pragma once

#include <juce_core/juce_core.h>

// A fresh temporary folder, deleted with everything in it when the object goes.
class PluginTestFolder
{
public:
    PluginTestFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tansy-plugin-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~PluginTestFolder() { folder.deleteRecursively (false); }

    const juce::File& get() const noexcept { return folder; }

    // Creates a file (and its folders) below the folder and returns it.
    juce::File file (const juce::String& relativePath, const juce::String& content = "x") const
    {
        auto f = folder.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (content);
        return f;
    }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (PluginTestFolder)
};
