#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "tests/host/BundleUnderTest.h"
#include "tests/host/HostTestFolder.h"
#include "tests/host/LenientXErrors.h"
#include "tests/support/ProcessStatus.h"
#include "tests/support/SlowLayout.h"
#include "tests/support/VST3TestHost.h"
#include "tests/support/ZqxWriter.h"

// The editor opened and closed again and again through the built module, on an instrument whose layout the checks
// accept but which takes the reading thread most of a second to parse: what the closed editors leave behind.
namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 256;

    int layoutReadingThreads()
    {
        return ProcessStatus::threadsNamed ("Layout read");
    }

    // Holds one thread where it stands, as a debugger or a starving scheduler would, until let go: the thread is
    // sent a signal whose handler waits on a pipe.
    int holdPipe[2] = { -1, -1 };

    void waitWhileHeld (int)
    {
        char c = 0;
        while (::read (holdPipe[0], &c, 1) < 0 && errno == EINTR)
        {
        }
    }

    bool holdReadingThread()
    {
        if (::pipe (holdPipe) != 0)
            return false;
        struct sigaction action {};
        action.sa_handler = waitWhileHeld;
        sigemptyset (&action.sa_mask);
        if (::sigaction (SIGUSR2, &action, nullptr) != 0)
            return false;

        const auto readers = ProcessStatus::threadIdsNamed ("Layout read");
        return readers.size() == 1 && ::syscall (SYS_tgkill, ::getpid(), readers[0], SIGUSR2) == 0;
    }

    void letHeldThreadGo()
    {
        const char c = 1;
        [[maybe_unused]] const auto written = ::write (holdPipe[1], &c, 1);
    }

    // A library whose first instrument, which loads by itself, has the slow layout; the second one gives the host a
    // program list.
    void writeLibrary (const HostTestFolder& folder)
    {
        std::vector<std::int16_t> tone (2205, 3000);
        for (const char* name : { "Slow", "Zed" })
            ZqxWriter().name (name).vendor ("Tansysoft").embedded (true).layoutXml (name == std::string ("Slow") ? slowLayout() : "<player/>")
                .group ("G").groupSettings ([] (ZGroupSettings& s) { s.active = 1; })
                .zone ("t.wav", wholeSample (tone.size())).embeddedSample (EmbeddedRecord::int16 (1, tone))
                .write (folder.library.getChildFile (juce::String (name) + ".zqx").getFullPathName().toStdString());
    }

    // An instance once its first instrument has loaded.
    std::unique_ptr<juce::AudioPluginInstance> slowInstance (VST3TestHost& host)
    {
        auto instance = host.createInstance (sampleRate, blockSize);
        if (instance == nullptr)
            return nullptr;
        VST3TestHost::prepare (*instance, sampleRate, blockSize);
        if (! VST3TestHost::runUntil ([&] { return instance->getProgramName (0) == "Slow" && instance->getCurrentProgram() == 0; }))
            return nullptr;
        // Its load has ended (it took the layout text) before an editor opens.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        return instance;
    }
}

TEST (EditorReads, OpensAndClosesLeaveNoReadsAndNoMemoryBehind)
{
    VST3TestHost host { bundleUnderTest() };
    HostTestFolder folder { "tansy-reads-" };
    ASSERT_TRUE (folder.writeSettings());
    writeLibrary (folder);
    ASSERT_TRUE (host.isValid()) << host.getError();
    auto instance = slowInstance (host);
    ASSERT_NE (instance, nullptr) << host.getError();
    const auto before = ProcessStatus::residentMiB();

    int most = 0;
    for (int cycle = 0; cycle < 30; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        installLenientXErrorHandler();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (cycle % 3 == 0 ? 400 : 50);
        most = std::max (most, layoutReadingThreads());
        editor.reset();
        most = std::max (most, layoutReadingThreads());
    }

    EXPECT_LE (most, 1) << "reads at once";
    EXPECT_TRUE (VST3TestHost::runUntil ([] { return layoutReadingThreads() == 0; }, 5000)) << "reads still running";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_LT (ProcessStatus::residentMiB() - before, 300.0) << "memory the closed editors hold";
}

// Run only by the test below, in a process of its own: a host that quits while the editor's read parses.
TEST (EditorReads, DISABLED_QuitWhileTheEditorReadsASlowLayout)
{
    VST3TestHost host { bundleUnderTest() };
    HostTestFolder folder { "tansy-quit-" };
    ASSERT_TRUE (folder.writeSettings());
    writeLibrary (folder);
    auto instance = slowInstance (host);
    ASSERT_NE (instance, nullptr) << host.getError();
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    installLenientXErrorHandler();
    ASSERT_TRUE (VST3TestHost::runUntil ([] { return layoutReadingThreads() == 1; }));
    std::exit (0);
}

TEST (EditorReads, AHostThatQuitsWhileTheEditorReadsEndsCleanly)
{
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                  "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=EditorReads.DISABLED_QuitWhileTheEditorReadsASlowLayout" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000)) << "the host did not end";
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_FALSE (output.contains ("FAILED")) << output;
}

// Run only by the test below, in a process of its own: the editor's read is held (as a debugger holds a thread) from
// before the editor closes, across the host's unload of the module and its quit, for longer than the module would
// once wait. The read must not run on after the module's code or static objects are gone: the module stays for it,
// and the quit waits for it. The thread is let go from a thread of the test's own, which says so first.
TEST (EditorReads, DISABLED_AReadHeldAcrossTheUnloadAndTheQuit)
{
    {
        VST3TestHost host { bundleUnderTest() };
        HostTestFolder folder { "tansy-held-" };
        ASSERT_TRUE (folder.writeSettings());
        writeLibrary (folder);
        auto instance = slowInstance (host);
        ASSERT_NE (instance, nullptr) << host.getError();
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        installLenientXErrorHandler();
        ASSERT_TRUE (VST3TestHost::runUntil ([] { return layoutReadingThreads() == 1; }));
        ASSERT_TRUE (holdReadingThread());
        editor.reset();
        instance.reset();
    }
    std::thread ([] {
        std::this_thread::sleep_for (std::chrono::seconds (11));
        std::printf ("letting the read go\n");
        std::fflush (stdout);
        letHeldThreadGo();
    }).detach();
    // The test ends; the host shuts JUCE down, which unloads the module, and the process exits.
}

TEST (EditorReads, AReadHeldAcrossTheUnloadAndTheQuitRunsOnlyWhileTheModuleLives)
{
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                  "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=EditorReads.DISABLED_AReadHeldAcrossTheUnloadAndTheQuit" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000)) << "the host did not end";
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_FALSE (output.contains ("FAILED")) << output;
    EXPECT_TRUE (output.contains ("letting the read go")) << "the quit did not wait for the held read\n" << output;
}
