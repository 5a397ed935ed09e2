#pragma once

#include <string>

// The full path of a sample path stored in an instrument file: absolute (a leading separator or a drive letter)
// paths stay as they are; a relative one is taken from the instrument file's folder, each "..<sep>" climbing one
// folder (everything before the last "..<sep>" is dropped). Both "/" and "\" in the stored path count as
// separators and come out as `separator`; with "\\" as `separator` (Windows) a "/" in the instrument path is one too. An instrument path without any separator stands for the current
// folder: the stored path is returned as it is.
std::string resolveSamplePathWith (const std::string& storedPath, const std::string& instrumentPath, char separator);
