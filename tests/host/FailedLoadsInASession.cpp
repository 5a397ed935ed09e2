#include "tests/host/EditorInUseFixture.h"

#include <functional>

#include "tests/host/HostedInstance.h"
#include "tests/support/Environment.h"

// Loads that fail as a session lives with them, through the built module: a project reopened where its instrument
// does not fit or is gone, a program change that failed while the editor was closed, and a failed load's box when
// the host closes the editor and then adds and removes instances.

using namespace HostedInstance;

namespace
{
    const char* const memoryLimit = "TANSY_SAMPLE_MEMORY_LIMIT_MB";

    bool silent (juce::AudioPluginInstance& instance)
    {
        const auto heard = playNote (instance, blockSize);
        return heard.getMagnitude (0, heard.getNumSamples()) == 0.0f;
    }
}

class FailedLoadsInASession : public EditorInUse
{
protected:
    void SetUp() override
    {
        EditorInUse::SetUp();
        ASSERT_TRUE (host.isValid()) << host.getError();
    }

    void TearDown() override
    {
        // The editor goes before its instance, as a host closes it.
        if (editor != nullptr)
            closeWindow();
        instance.reset();
        unsetEnvironmentVariable (memoryLimit);
    }

    std::unique_ptr<juce::AudioPluginInstance> makeInstance()
    {
        auto made = host.createInstance (sampleRate, blockSize);
        if (made != nullptr)
            VST3TestHost::prepare (*made, sampleRate, blockSize);
        return made;
    }

    // An instance playing the library's first instrument, Alpha.
    std::unique_ptr<juce::AudioPluginInstance> playingInstance()
    {
        auto playing = makeInstance();
        if (playing == nullptr || ! waitForSoundOn (*playing, 0, blockSize))
            return nullptr;
        return playing;
    }

    // What the host saved of an instance that played the instrument.
    juce::MemoryBlock savedSession (const juce::String& name)
    {
        auto saved = playingInstance();
        EXPECT_NE (saved, nullptr);
        if (saved == nullptr)
            return {};
        saved->setCurrentProgram (program (*saved, name));
        EXPECT_TRUE (VST3TestHost::runUntil ([&] { return savedPath (*saved).endsWith (name + ".zqx"); }));
        EXPECT_TRUE (waitForSoundOn (*saved, 0, blockSize));
        juce::MemoryBlock state;
        saved->getStateInformation (state);
        return state;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// Before the editor opens the instance is silent and a save names the session's instrument with its settings; the
// editor then says why once, loads nothing else, and the next editor says nothing more.
TEST_F (FailedLoadsInASession, ARestoreThatCannotLoadPlaysNothingKeepsItsInstrumentAndSaysWhy)
{
    const auto travel = folder.library.getChildFile ("Travel.zqx");
    writeInstrument (travel, "Travel", true);
    struct Case { const char* name; juce::String instrument; std::function<void()> breakIt; };
    const Case cases[] {
        { "does not fit", "Beta", [] { setEnvironmentVariable (memoryLimit, "0"); } },
        { "file gone", "Travel", [&] { travel.deleteFile(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto session = savedSession (c.instrument);
        const auto sessionBlock = savedBlock (session);
        ASSERT_TRUE (savedPath (session).endsWith (c.instrument + ".zqx"));

        instance = playingInstance();
        ASSERT_NE (instance, nullptr);
        c.breakIt();
        instance->setStateInformation (session.getData(), static_cast<int> (session.getSize()));

        EXPECT_TRUE (VST3TestHost::runUntil ([&] { return silent (*instance); }));
        EXPECT_EQ (savedBlock (*instance), sessionBlock);
        EXPECT_FALSE (topLevelWindowExists (playerTitle));

        openAsAHostDoes (*instance);
        ASSERT_NE (editor, nullptr);
        expectBoxThenClose (playerTitle);
        EXPECT_EQ (savedBlock (*instance), sessionBlock) << "another instrument was asked for";
        EXPECT_TRUE (silent (*instance));
        closeWindow();

        openAsAHostDoes (*instance);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        EXPECT_FALSE (topLevelWindowExists (playerTitle)) << "shown again";
        EXPECT_TRUE (silent (*instance));
        EXPECT_EQ (savedBlock (*instance), sessionBlock);
        closeWindow();
        unsetEnvironmentVariable (memoryLimit);
    }
}

// A failed program change is kept for the editor: opened later, it says so, and the last instrument that loaded
// comes back.
TEST_F (FailedLoadsInASession, AProgramChangeThatFailedWhileTheEditorWasClosedIsShownAndTheLastInstrumentComesBack)
{
    instance = playingInstance();
    ASSERT_NE (instance, nullptr);
    setEnvironmentVariable (memoryLimit, "0");
    instance->setCurrentProgram (program (*instance, "Beta"));
    // The host hands the change on from its message loop: the instrument falls silent once it is asked for, and a
    // save names it until its load has failed.
    ASSERT_TRUE (VST3TestHost::runUntil ([&] { return silent (*instance); }));
    ASSERT_TRUE (VST3TestHost::runUntil ([&] { return ! savedPath (*instance).endsWith ("Beta.zqx"); }));
    unsetEnvironmentVariable (memoryLimit);

    openAsAHostDoes (*instance);
    ASSERT_NE (editor, nullptr);
    expectBoxThenClose (playerTitle);
    EXPECT_TRUE (VST3TestHost::runUntil ([this] { return showsBackground(); }));
    EXPECT_TRUE (waitForSoundOn (*instance, 0, blockSize));
    EXPECT_TRUE (savedPath (*instance).endsWith ("Alpha.zqx"));
}

// The box of a load that failed while the editor was open closes with the editor. Then the host adds and removes
// instances on its own thread while the module's message thread runs (no editor is attached), as a DAW does when a
// track is added or a project opens; a few times over, in the sanitizer runs too.
TEST_F (FailedLoadsInASession, AFailedLoadsBoxClosesWithItsEditorAndInstancesComeAndGoAfterIt)
{
    instance = playingInstance();
    ASSERT_NE (instance, nullptr);

    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE (run);
        openWindow (*instance);
        ASSERT_NE (editor, nullptr);
        setEnvironmentVariable (memoryLimit, "0");
        instance->setCurrentProgram (program (*instance, "Beta"));
        ASSERT_TRUE (VST3TestHost::runUntil ([] { return shown (playerTitle); }));

        closeWindow();
        EXPECT_TRUE (VST3TestHost::runUntil ([] { return ! topLevelWindowExists (playerTitle); })) << "the box stayed";
        for (int made = 0; made < 3; ++made)
        {
            auto other = makeInstance();
            ASSERT_NE (other, nullptr) << host.getError();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10 * made);
        }

        unsetEnvironmentVariable (memoryLimit);
        instance->setCurrentProgram (program (*instance, "Alpha"));
        ASSERT_TRUE (waitForSoundOn (*instance, 0, blockSize));
    }
}
