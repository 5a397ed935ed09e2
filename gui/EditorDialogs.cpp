#include "gui/EditorDialogs.h"

#include "gui/DetachedProcess.h"

namespace
{
    // Without a display (a host running headless) no menu, chooser or box can be shown: they answer "cancelled".
    bool hasDisplay()
    {
        return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    }
}

int SystemDialogs::showMenu (const juce::PopupMenu& menu)
{
    if (! hasDisplay())
        return 0;

    // show() is not const: it runs on a copy.
    auto shown = menu;
    return shown.show();
}

juce::File SystemDialogs::chooseFile (const juce::String& title, const juce::File& start, const juce::String& pattern,
                                      bool chooseFolder)
{
    if (! hasDisplay())
        return {};

    juce::FileChooser chooser (title, start, pattern, true);
    const int flags = juce::FileBrowserComponent::openMode
                    | (chooseFolder ? juce::FileBrowserComponent::canSelectDirectories
                                    : juce::FileBrowserComponent::canSelectFiles);
    if (! chooser.showDialog (flags, nullptr))
        return {};
    return chooser.getResult();
}

int SystemDialogs::showMessage (const juce::String& title, const juce::String& text)
{
    if (! hasDisplay())
        return 0;

    // As AlertWindow::showMessageBoxAsync makes it, but kept at hand to be closed.
    auto* box = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        title, text, "OK", {}, {}, juce::MessageBoxIconType::NoIcon, 1, nullptr);
    box->enterModalState (true, nullptr, true);

    for (auto it = boxes.begin(); it != boxes.end();)
        it = it->second == nullptr ? boxes.erase (it) : std::next (it);
    boxes[++lastBox] = box;
    return lastBox;
}

void SystemDialogs::closeMessage (int id)
{
    const auto found = boxes.find (id);
    if (found == boxes.end())
        return;
    if (auto* box = found->second.getComponent())
        box->exitModalState (0);
    boxes.erase (found);
}

void SystemDialogs::openLink (const juce::URL& url)
{
#if JUCE_LINUX || JUCE_BSD
    // The address goes to the opener as one argument; no shell sees it, and nothing is left to reap.
    DetachedProcess::start ({ "xdg-open", url.toString (true) });
#else
    url.launchInDefaultBrowser();
#endif
}
