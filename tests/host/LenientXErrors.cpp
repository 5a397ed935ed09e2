/*
 * Replaces Xlib's error handler with one that ignores every protocol error.
 */
#include "tests/host/LenientXErrors.h"

#include <X11/Xlib.h>

namespace
{
    int ignoreXError (Display*, XErrorEvent*)
    {
        // Returning instead of exiting lets the host keep running.
        return 0;
    }
}

void installLenientXErrorHandler()
{
    XSetErrorHandler (ignoreXError);
}
