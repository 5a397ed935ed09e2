#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "gui/EditorDialogs.h"
#include "gui/WebLink.h"

#if JUCE_LINUX || JUCE_BSD
 #include <unistd.h>
#endif

TEST (WebLink, OnlyAbsoluteHttpAddressesWithAHostAreOpened)
{
    for (const char* good : { "https://example.com/a?b=1&c=2", "HTTP://Example.com", "http://example.com:8080/x#y",
                              "https://user@example.com/" })
        EXPECT_TRUE (WebLink::parse (good).has_value()) << good;

    for (const char* bad : { "", "www.example.com", "file:///etc/passwd", "C:\\Windows\\calc.exe",
                             "\\\\host\\share\\x.exe", "/bin/sh", "-3", "7a", "Save", "https://x/$(touch p)",
                             "https://x/`id`", "https://x/a b", "https://x/\"a\"", "https://x/a|b",
                             "javascript:alert(1)",
                             "mailto:a@b.c", "ms-msdt:x", "https://", "https:///path", "http://:80/",
                             "https://x/\xc3\xa9",
                             "https://x/\n" })
        EXPECT_FALSE (WebLink::parse (juce::String::fromUTF8 (bad)).has_value()) << bad;
}

#if JUCE_LINUX
namespace
{
// The processes whose parent is this one, running or defunct.
std::set<int> childProcesses()
{
    std::set<int> children;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // pid (name) state ppid ...: the name may hold spaces and brackets.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});
        if (fields.size() > 1 && fields[1].getIntValue() == (int) ::getpid())
            children.insert (entry.getFileName().getIntValue());
    }
    return children;
}

// PATH with a folder first whose "xdg-open" writes its first argument to the file "opened" there.
struct FakeOpener
{
    FakeOpener()
    {
        folder.createDirectory();
        auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + folder.getFullPathName() + "/opening\" && mv \""
                                + folder.getFullPathName() + "/opening\" \"" + opened.getFullPathName() + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeOpener()
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // What the opener was given, once it has run; empty when it has not run within ten seconds.
    juce::String waitForAddress() const
    {
        for (int i = 0; i < 1000 && ! opened.existsAsFile(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return opened.loadFileAsString();
    }

    const juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const juce::File folder = juce::File::createTempFile ("opener");
    const juce::File opened = folder.getChildFile ("opened");
};
} // namespace

TEST (WebLink, OpeningAnAddressLeavesNoChildProcessBehind)
{
    FakeOpener opener;
    const auto before = childProcesses();

    const juce::String address ("https://example.com/a?b=1&c=2");
    SystemDialogs().openLink (juce::URL (address));

    EXPECT_EQ (opener.waitForAddress(), address);
    // Nothing, running or defunct, is left for this process to wait for.
    EXPECT_EQ (childProcesses(), before);
}
#endif
