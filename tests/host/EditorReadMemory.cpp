/*
 * Loads instruments with given layouts into instances of the built module and measures what
 * opening editors on them costs the host process. Each test writes its instruments into a
 * HostTestFolder library, and loadedInstance waits until program 0 carries the expected name. The
 * memory-limit test is disabled and runs only as a child process started by runInChild, because
 * setrlimit would constrain the whole test process. The image test compares resident memory
 * against a baseline taken before any editor opens, both while each editor is open and after all
 * have closed.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "tests/host/BundleUnderTest.h"
#include "tests/host/HostTestFolder.h"
#include "tests/host/LenientXErrors.h"
#include "tests/host/XWindows.h"
#include "tests/support/HeavyLayouts.h"
#include "tests/support/ProcessStatus.h"
#include "tests/support/VST3TestHost.h"
#include "tests/support/ZqxWriter.h"

// What an editor's layout costs the host through the built module: a layout whose read cannot have its memory, and
// the decoded images of editors that are closed again.
namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 256;

    void writeInstrument (const HostTestFolder& folder, const std::string& name, const std::string& layout)
    {
        // A one-second saw with a period of 100 samples, from -15000 up to 14700, so a note gives
        // a clearly audible peak.
        std::vector<std::int16_t> tone (44100);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int16_t> ((i % 100) * 300 - 15000);
        ZqxWriter().name (name).vendor ("Tansysoft").embedded (true).layoutXml (layout)
            .group ("G").groupSettings ([] (ZGroupSettings& s) { s.active = 1; })
            .zone ("t.wav", wholeSample (tone.size())).embeddedSample (EmbeddedRecord::int16 (1, tone))
            .write (folder.library.getChildFile (name + ".zqx").getFullPathName().toStdString());
    }

    // An instance once its first instrument has loaded.
    std::unique_ptr<juce::AudioPluginInstance> loadedInstance (VST3TestHost& host, const juce::String& first)
    {
        auto instance = host.createInstance (sampleRate, blockSize);
        if (instance == nullptr)
            return nullptr;
        VST3TestHost::prepare (*instance, sampleRate, blockSize);
        // A load counts as finished only once program 0 has the expected name and is also the
        // current program.
        if (! VST3TestHost::runUntil ([&] { return instance->getProgramName (0) == first && instance->getCurrentProgram() == 0; }))
            return nullptr;
        // Lets messages the load posted be delivered before the caller goes on.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        return instance;
    }

    float loudestOfANote (juce::AudioPluginInstance& instance)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        // The note starts at sample 0 of 8192 rendered samples, and only channel 0 is measured.
        return VST3TestHost::render (instance, midi, 8192, blockSize).getMagnitude (0, 0, 8192);
    }

    void runInChild (const char* test)
    {
        juce::ChildProcess child;
        // The child runs this same executable, with disabled tests enabled and the filter narrowed
        // to the one named test.
        ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                      "--gtest_also_run_disabled_tests", juce::String ("--gtest_filter=") + test }));
        // The output is read before the wait, so the exit code and the output are both available
        // for the failure messages.
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (120000)) << "the host did not end";
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        // A filter that matched no test would also exit with 0, so the pass count shows that the
        // test really ran.
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }
}

// Run only by the test below, in a process of its own: the host's address space is limited once its instrument has
// loaded, to well under what reading the instrument's layout takes, and the editor is opened on the screen.
TEST (EditorReadMemory, DISABLED_LayoutWithoutMemory)
{
    VST3TestHost host { bundleUnderTest() };
    HostTestFolder folder { "tansy-no-memory-" };
    ASSERT_TRUE (folder.writeSettings());
    writeInstrument (folder, "Costly", memoryHungryLayout (52428700));
    writeInstrument (folder, "Zed", "<player/>");
    auto instance = loadedInstance (host, "Costly");
    ASSERT_NE (instance, nullptr) << host.getError();

    // The soft limit is the present address space plus 160 MiB and the hard limit is unlimited. It
    // is set only after the instrument has loaded, so creating and preparing the instance is not
    // limited.
    const rlimit limit { ProcessStatus::addressSpaceBytes() + 160 * (std::size_t { 1 } << 20), RLIM_INFINITY };
    ASSERT_EQ (setrlimit (RLIMIT_AS, &limit), 0);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (50, 50);
    editor->addToDesktop (0);
    editor->setVisible (true);
    installLenientXErrorHandler();
    EXPECT_TRUE (VST3TestHost::runUntil ([] { return ! shownTopLevelWindow ("Layout XML Format Error").isEmpty(); }, 60000))
        << "no layout error box";
    // The audio path must keep working after the failed layout read.
    EXPECT_GT (loudestOfANote (*instance), 0.1f) << "the instrument plays on";

    // The editor is taken off the screen and pending messages are delivered before it is deleted.
    editor->removeFromDesktop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    editor.reset();
}

TEST (EditorReadMemory, ALayoutThatCannotHaveItsMemoryIsALayoutErrorAndTheHostLives)
{
    runInChild ("EditorReadMemory.DISABLED_LayoutWithoutMemory");
}

// Instances whose editors showed a layout of large images and closed again hold none of those images: each would
// hold 128 MB.
TEST (EditorReadMemory, ClosedEditorsHoldNoDecodedImages)
{
    VST3TestHost host { bundleUnderTest() };
    HostTestFolder folder { "tansy-pictures-" };
    ASSERT_TRUE (folder.writeSettings());
    writeInstrument (folder, "Pictures", twoImagesLayout (largeJpeg()));
    writeInstrument (folder, "Zed", "<player/>");

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < 4; ++i)
    {
        instances.push_back (loadedInstance (host, "Pictures"));
        ASSERT_NE (instances.back(), nullptr) << host.getError();
    }
    const auto before = ProcessStatus::residentMiB();

    double mostWhileOpen = 0.0;
    for (auto& instance : instances)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        installLenientXErrorHandler();
        // The measurement waits until no thread named "Layout read" remains, so the layout's
        // images have been read by then.
        ASSERT_TRUE (VST3TestHost::runUntil ([] { return ProcessStatus::threadsNamed ("Layout read") == 0; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        // Only the largest rise over the baseline, across the four open editors, is kept.
        mostWhileOpen = std::max (mostWhileOpen, ProcessStatus::residentMiB() - before);
        editor.reset();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_GT (mostWhileOpen, 100.0) << "the images were decoded while an editor showed them";
    // After every editor has closed, the rise must fall back below the same 100 MiB bound that the
    // open editors had to exceed.
    EXPECT_LT (ProcessStatus::residentMiB() - before, 100.0) << "memory the closed editors hold";
}
