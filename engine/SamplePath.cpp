/*
 * Rewrites every separator in the stored path to the given one, then joins the path to the
 * instrument file's folder, climbing one folder for each "..".
 */
#include "engine/SamplePath.h"

#include <algorithm>

std::string resolveSamplePathWith (const std::string& storedPath, const std::string& instrumentPath, char separator)
{
    std::string s = storedPath;
    std::replace (s.begin(), s.end(), '/', separator);
    std::replace (s.begin(), s.end(), '\\', separator);

    // With Windows separators a "/" in the instrument path is a separator too.
    std::string instrument = instrumentPath;
    if (separator == '\\')
        std::replace (instrument.begin(), instrument.end(), '/', separator);

    // An instrument path that starts with '.' also leaves the stored path as it is, as do absolute
    // paths such as "C:\a.wav".
    if (s.empty() || (! instrument.empty() && instrument[0] == '.') || s[0] == separator
        || (s.size() > 1 && s[1] == ':'))
        return s;

    const std::string up = std::string ("..") + separator;
    int levels = 0;
    std::size_t afterLast = 0;
    // With '/' as separator, "../../a/b.wav" next to "/x/y/z/i.sfz" gives 2 levels and "a/b.wav".
    // The folder "/x/y/z" climbs to "/x", so the result is "/x/a/b.wav". Climbing stops once the
    // folder has no separator left.
    for (auto at = s.find (up); at != std::string::npos; at = s.find (up, at + up.size()))
    {
        ++levels;
        afterLast = at + up.size();
    }
    if (levels > 0)
        s = s.substr (afterLast);

    const auto cut = instrument.rfind (separator);
    if (cut == std::string::npos)
        return s;

    std::string folder = instrument.substr (0, cut);
    for (int i = 0; i < levels; ++i)
    {
        const auto parent = folder.rfind (separator);
        if (parent == std::string::npos)
            break;
        folder.resize (parent);
    }
    return folder + separator + s;
}
