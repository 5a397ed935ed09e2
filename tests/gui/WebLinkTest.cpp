#include <gtest/gtest.h>

#include "gui/WebLink.h"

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
