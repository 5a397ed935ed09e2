#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/ZInstrumentSettings.h"
#include "tests/host/BundleUnderTest.h"
#include "tests/host/HostTestFolder.h"
#include "tests/support/SoundingInstrument.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace
{
    // A made-up user's home folder with the built bundle installed into ~/.vst3 as the main job installs it (its
    // files linked, or copied where they cannot be), next to the library folder that the demo goes into.
    struct UserHome
    {
        UserHome()
        {
            const auto built = std::filesystem::path (bundleUnderTest().getFullPathName().toStdString());
            const auto installed = std::filesystem::path (bundle.getFullPathName().toStdString());
            for (const auto& entry : std::filesystem::recursive_directory_iterator (built))
            {
                const auto target = installed / std::filesystem::relative (entry.path(), built);
                std::filesystem::create_directories (target.parent_path());
                if (! entry.is_regular_file())
                    continue;
                std::error_code linkFailed;
                std::filesystem::create_hard_link (entry.path(), target, linkFailed);
                if (linkFailed)
                    std::filesystem::copy_file (entry.path(), target);
            }
        }

        juce::File settingsFile() const { return home.getChildFile (".config/Tansy Sampler Player/pluginsettings.xml"); }

        const TempDir dir;
        const juce::File home { juce::String (dir.path().string()) };
        const juce::File bundle { home.getChildFile (".vst3/Tansy Sampler Player.vst3") };
        const juce::File demoLibrary { home.getChildFile (".vst3/Tansy Sampler Player.instruments") };
    };

    // Runs the demo renderer on the user's bundle as the main job does: HOME is the user's home, and no variable
    // moves the settings. Gives its exit status.
    int renderDemoAs (const UserHome& user, const juce::File& wav)
    {
        const std::string settingsHome = std::string (PluginPaths::settingsHomeVariable) + "=";
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string variable (*entry);
            if (variable.rfind ("HOME=", 0) != 0 && variable.rfind ("XDG_CONFIG_HOME=", 0) != 0
                && variable.rfind (settingsHome, 0) != 0)
                variables.push_back (variable);
        }
        variables.push_back ("HOME=" + user.home.getFullPathName().toStdString());

        std::vector<std::string> arguments { TANSY_RENDER_DEMO, user.bundle.getFullPathName().toStdString(),
                                             user.demoLibrary.getFullPathName().toStdString(),
                                             wav.getFullPathName().toStdString() };

        const auto pointers = [] (std::vector<std::string>& strings) {
            std::vector<char*> result;
            for (auto& s : strings)
                result.push_back (s.data());
            result.push_back (nullptr);
            return result;
        };
        auto argv = pointers (arguments);
        auto envp = pointers (variables);

        pid_t child = 0;
        if (posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            return -1;
        int status = 0;
        if (waitpid (child, &status, 0) != child || ! WIFEXITED (status))
            return -1;
        return WEXITSTATUS (status);
    }

    float rmsOf (const juce::File& wav)
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        if (reader == nullptr)
            return -1.0f;
        juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio.getRMSLevel (0, 0, audio.getNumSamples());
    }
}

// The main job's demo render plays the demo for every user, whatever library the user's settings name, and leaves
// those settings as they were: a new user's render, and the same render for users whose settings name a library
// of their own, or the demo's folder with an instrument of theirs that comes first, quieter and shorter.
TEST (RenderDemo, EveryUserGetsTheSamePhraseAndKeepsTheirSettings)
{
    const TempDir outputDir;
    const juce::File output (juce::String (outputDir.path().string()));

    const UserHome newUser;
    const auto expected = output.getChildFile ("new user.wav");
    ASSERT_EQ (renderDemoAs (newUser, expected), 0);
    ASSERT_GT (rmsOf (expected), 0.01f);
    EXPECT_TRUE (newUser.demoLibrary.getChildFile ("Demo Tone.zqx").existsAsFile());
    EXPECT_FALSE (newUser.settingsFile().getParentDirectory().exists());

    struct Case
    {
        const char* name;
        bool libraryIsTheDemos;
    };
    const Case cases[] { { "a library of their own", false }, { "the demo's folder", true } };

    for (const auto& c : cases)
    {
        const UserHome user;
        const auto ownLibrary = c.libraryIsTheDemos ? user.demoLibrary : user.home.getChildFile ("My Instruments");
        ASSERT_TRUE (ownLibrary.createDirectory());
        writeSoundingInstrument (ownLibrary.getChildFile ("Aardvark.zqx").getFullPathName().toStdString(), "Aardvark",
                                 { 0 }, 11025, [] (ZInstrumentSettings& s) { s.gainDb = -12.0f; });
        ASSERT_TRUE (HostTestFolder::writeLibrarySetting (user.settingsFile(), ownLibrary));
        juce::MemoryBlock settingsBefore;
        ASSERT_TRUE (user.settingsFile().loadFileAsData (settingsBefore));

        const auto rendered = output.getChildFile (juce::String (c.name) + ".wav");
        ASSERT_EQ (renderDemoAs (user, rendered), 0) << c.name;
        EXPECT_TRUE (rendered.hasIdenticalContentTo (expected)) << c.name;

        juce::MemoryBlock settingsAfter;
        ASSERT_TRUE (user.settingsFile().loadFileAsData (settingsAfter)) << c.name;
        EXPECT_EQ (settingsAfter, settingsBefore) << c.name;
    }
}
