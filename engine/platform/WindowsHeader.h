#pragma once

// <windows.h> without its min and max macros, which break std::min and std::max, and without the rarely used
// parts (sockets, COM, cryptography) that WIN32_LEAN_AND_MEAN leaves out.
#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#endif
