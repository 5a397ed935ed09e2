#pragma once

#include <string>

// Sample paths stored in instrument files were written on Windows: backslashes and drive letters.
#if defined(_WIN32)
inline constexpr char nativePathSeparator = '\\';
#else
inline constexpr char nativePathSeparator = '/';
#endif

// A stored path with both kinds of separator turned into the native one. Drive letters and ".." segments are
// left for the caller's resolution rules.
std::string toNativePath (std::string storedPath);
