/*
 * Sends synthetic pointer and key events to the X server through XTest. Each call opens its own
 * display connection through withDisplay, which runs the request only when the XTest extension
 * answers, then flushes with XSync before closing so the event reaches the server. The result is
 * false with no display, no XTest, or a request returning zero.
 */
#include "tests/host/XInput.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace
{
    template <typename Fn>
    bool withDisplay (Fn&& fn)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        int event = 0, error = 0, major = 0, minor = 0;
        const bool ok = XTestQueryExtension (display, &event, &error, &major, &minor) && fn (display) != 0;
        XSync (display, False);
        XCloseDisplay (display);
        return ok;
    }
}

bool movePointerTo (juce::Point<int> p)
{
    return withDisplay ([p] (Display* d) { return XTestFakeMotionEvent (d, -1, p.x, p.y, CurrentTime); });
}

bool pressPointer (bool down)
{
    return withDisplay ([down] (Display* d) { return XTestFakeButtonEvent (d, 1, down ? True : False, CurrentTime); });
}

bool tapEscapeKey()
{
    return withDisplay ([] (Display* d) {
        const auto key = XKeysymToKeycode (d, XK_Escape);
        // A press followed by a release; a keysym with no keycode gives zero, and a failed press
        // skips the release.
        return key != 0 && XTestFakeKeyEvent (d, key, True, CurrentTime)
            && XTestFakeKeyEvent (d, key, False, CurrentTime);
    });
}
