#pragma once

// A hosted editor lives in its own window inside the host's; the plug-in's JUCE and the host's share one Xlib, and
// each puts its own error handler in place and takes it away again. The host keeps a handler that ignores
// protocol errors (a window that one side has already destroyed), as DAWs do, instead of Xlib's, which exits.
void installLenientXErrorHandler();
