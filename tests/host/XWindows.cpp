/*
 * Finds top-level X windows by their WM_NAME title. Each lookup opens and closes its own display
 * connection. findTopLevelWindow walks the direct children of the root window and stops at the
 * first one whose title matches and, when asked, that is viewable. The two public functions wrap
 * it as a presence test and a bounds query.
 */
#include "tests/host/XWindows.h"

#include <optional>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    // The first top-level window with the title (shown, when onlyShown): its bounds, or nothing.
    std::optional<juce::Rectangle<int>> findTopLevelWindow (const juce::String& title, bool onlyShown)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return std::nullopt;

        std::optional<juce::Rectangle<int>> found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        // XQueryTree gives the children in stacking order, bottom first, so the first match is the
        // lowest such window.
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count && ! found; ++i)
            {
                // JUCE writes the name as UTF8_STRING, which XFetchName does not return.
                XTextProperty name {};
                if (XGetWMName (display, children[i], &name) == 0 || name.value == nullptr)
                    continue;
                // The title must match exactly, using nitems bytes of the property value.
                const bool matches = juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value),
                                                             static_cast<int> (name.nitems)) == title;
                XFree (name.value);

                XWindowAttributes attributes;
                // The window's x and y are relative to its parent, which is the root here, so they
                // are screen coordinates.
                if (matches && XGetWindowAttributes (display, children[i], &attributes) != 0
                    && (! onlyShown || attributes.map_state == IsViewable))
                    found = juce::Rectangle<int> (attributes.x, attributes.y, attributes.width, attributes.height);
            }
            if (children != nullptr)
                XFree (children);
        }

        XCloseDisplay (display);
        return found;
    }
}

bool topLevelWindowExists (const juce::String& title)
{
    return findTopLevelWindow (title, false).has_value();
}

juce::Rectangle<int> shownTopLevelWindow (const juce::String& title)
{
    // No match, or no display, gives an empty rectangle at the origin.
    return findTopLevelWindow (title, true).value_or (juce::Rectangle<int>());
}
