#pragma once

#include <memory>

#include "gui/CLookAndFeel.h"

// A processor's look and feel as the desktop's default. The module knows every living one: the newest is JUCE's
// default look and feel, and when it goes the next newest takes its place (with none left, JUCE's own).
//
// The default is changed, and a look and feel deleted, only where the message thread cannot paint meanwhile: on
// that thread or while its lock is held. Made or destroyed on another thread (a Linux host's own thread, while
// JUCE's plug-in message thread paints a box or another instance's window), the change is left to the message
// loop, and so is the deletion of the object it replaces: until then the default stays what it was, and alive.
class DesktopLookAndFeel
{
public:
    DesktopLookAndFeel();
    ~DesktopLookAndFeel();

private:
    class Registry;
    std::shared_ptr<Registry> registry;
    CLookAndFeel* lookAndFeel = nullptr;  // owned by the registry

    DesktopLookAndFeel (const DesktopLookAndFeel&) = delete;
    DesktopLookAndFeel& operator= (const DesktopLookAndFeel&) = delete;
};
