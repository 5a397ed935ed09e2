#pragma once

#include <string>

// Sample paths stored in instrument files were written on Windows: backslashes and drive letters.
// Windows takes "/" as a separator as well as its own "\\"; paths handed over by hosts and JUCE may mix them.
#if defined(_WIN32)
inline constexpr char nativePathSeparator = '\\';
inline constexpr const char* nativePathSeparators = "\\/";
#else
inline constexpr char nativePathSeparator = '/';
inline constexpr const char* nativePathSeparators = "/";
#endif

// A stored path with both kinds of separator turned into the native one. Drive letters and ".." segments are
// left for the caller's resolution rules.
std::string toNativePath (std::string storedPath);
