/*
 * Rewrites both separator kinds to the native one: on Windows, a/b\c becomes a\b\c, elsewhere it
 * becomes a/b/c.
 */
#include "engine/platform/NativePath.h"

#include <algorithm>

std::string toNativePath (std::string storedPath)
{
    std::replace (storedPath.begin(), storedPath.end(), '\\', nativePathSeparator);
    std::replace (storedPath.begin(), storedPath.end(), '/', nativePathSeparator);
    return storedPath;
}
