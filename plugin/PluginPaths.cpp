/*
 * Locates the binary holding the plug-in's code, derives the default library folder from it and
 * picks the user settings file. Non-Windows builds use dladdr and stat. Windows builds use the
 * corresponding JUCE calls. fileNameOf and isRegularFile are small helpers for stored paths that
 * may not match this machine.
 */
#include "plugin/PluginPaths.h"

#if defined(_WIN32)
#include <juce_data_structures/juce_data_structures.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#endif

namespace PluginPaths
{
   #if ! defined(_WIN32)
    namespace
    {
        // Its address lies inside this module, so dladdr names the shared library that holds the
        // plug-in rather than the host executable.
        void addressInThisModule() {}
    }
   #endif

    juce::File getPluginModuleFile()
    {
       #if defined(_WIN32)
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
       #else
        Dl_info info {};
        // A failed lookup or a missing name gives a default File, which defaultLibraryFolder turns
        // into a default File again.
        if (dladdr (reinterpret_cast<void*> (&addressInThisModule), &info) == 0 || info.dli_fname == nullptr)
            return {};

        const auto path = juce::String::fromUTF8 (info.dli_fname);
        // The reported name may be the relative path the library was loaded by, so it is resolved
        // against the working directory.
        if (! juce::File::isAbsolutePath (path))
            return juce::File::getCurrentWorkingDirectory().getChildFile (path);
        return juce::File (path);
       #endif
    }

    juce::File defaultLibraryFolder (const juce::File& moduleFile)
    {
        if (moduleFile == juce::File())
            return {};

        auto module = moduleFile;
        // For /x/Name.vst3/Contents/x86_64-linux/Name.so the grandparent is Contents and its
        // parent is Name.vst3, so the result is /x/Name.instruments. A loose /x/Name.so gives the
        // same folder.
        const auto contents = moduleFile.getParentDirectory().getParentDirectory();
        const auto bundle = contents.getParentDirectory();
        if (contents.getFileName() == "Contents" && bundle.hasFileExtension ("vst3"))
            module = bundle;

        return module.getParentDirectory().getChildFile (module.getFileNameWithoutExtension() + ".instruments");
    }

    bool isRegularFile (const juce::String& path)
    {
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return false;
       #if defined(_WIN32)
        return juce::File (path).existsAsFile();
       #else
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file counts; directories, pipes and
        // devices fail S_ISREG.
        return stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
       #endif
    }

    juce::String fileNameOf (const juce::String& path)
    {
        // With no separator the whole string comes back. 'a/b\c.wav' gives 'c.wav' because both
        // separators are stripped in turn.
        return path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    }

    juce::File userSettingsFile (const juce::String& productName)
    {
        const auto fileName = juce::String ("pluginsettings.xml");
        const auto movedHome = juce::SystemStats::getEnvironmentVariable (settingsHomeVariable, {});
        // A relative or empty value is ignored rather than resolved.
        if (movedHome.isNotEmpty() && juce::File::isAbsolutePath (movedHome))
            return juce::File (movedHome).getChildFile (productName).getChildFile (fileName);

       #if defined(__linux__) || defined(__FreeBSD__)
        juce::File base;
        const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
            base = juce::File (xdg);
        else
            base = juce::File ("~").getChildFile (".config");
        return base.getChildFile (productName).getChildFile (fileName);
       #else
        // These naming fields match PluginSettings::makeOptions, so the path is the one JUCE would
        // choose for those options.
        juce::PropertiesFile::Options options;
        options.applicationName = "pluginsettings";
        options.filenameSuffix = "xml";
        options.folderName = productName;
        options.osxLibrarySubFolder = "Application Support";
        return options.getDefaultFile();
       #endif
    }
}
