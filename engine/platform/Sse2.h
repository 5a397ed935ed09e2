#pragma once

// TANSY_SSE2 is 1 where SSE2 instructions are always available: GCC and Clang say so with __SSE2__, MSVC has them on
// every x64 target (ARM64EC only emulates them) and on 32-bit x86 from /arch:SSE2 on.
#if defined(__SSE2__) || (defined(_M_X64) && ! defined(_M_ARM64EC)) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define TANSY_SSE2 1
#else
 #define TANSY_SSE2 0
#endif
