#pragma once

#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

// Everything the editor asks the user or hands to the system: popup menus, file and folder choosers, message
// boxes and web links. The editor owns one; tests give it their own answers. Message thread.
class EditorDialogs
{
public:
    virtual ~EditorDialogs() = default;

    // Shows the menu at the mouse position until an item is chosen or the menu is dismissed: the item's id, or 0.
    // Runs a modal loop.
    virtual int showMenu (const juce::PopupMenu& menu) = 0;

    // A file (or, with chooseFolder, a folder) picked by the user, starting at `start`; a default File when the
    // user cancels. Runs a modal loop.
    virtual juce::File chooseFile (const juce::String& title, const juce::File& start, const juce::String& pattern,
                                   bool chooseFolder) = 0;

    // A box with an "OK" button that does not wait for it: its number for closeMessage, 0 when none was shown. The
    // editor shows boxes only from the message loop once it is on screen, never inside a host's call.
    virtual int showMessage (const juce::String& title, const juce::String& text) = 0;

    // Closes a box that showMessage opened, unless the user already has.
    virtual void closeMessage (int id) = 0;

    // Whether the editor is on the screen, so that a box shown now goes with it.
    virtual bool isOnScreen (const juce::Component& editor) { return editor.isShowing(); }

    // Opens a web address that WebLink accepted in the default browser.
    virtual void openLink (const juce::URL& url) = 0;
};

// The system's own: JUCE's popup menu, the native choosers, JUCE's asynchronous message box (on every platform:
// a native one would run a modal loop on Windows and macOS), and the browser started without a shell.
class SystemDialogs : public EditorDialogs
{
public:
    int showMenu (const juce::PopupMenu& menu) override;
    juce::File chooseFile (const juce::String& title, const juce::File& start, const juce::String& pattern,
                           bool chooseFolder) override;
    int showMessage (const juce::String& title, const juce::String& text) override;
    void closeMessage (int id) override;
    void openLink (const juce::URL& url) override;

private:
    std::map<int, juce::Component::SafePointer<juce::Component>> boxes;
    int lastBox = 0;
};
