#pragma once

#include <string>

// The engine's only way back to its host. Calls arrive on the thread of the engine operation that makes them:
// the loading thread for loadProgress and requestSampleFile, any thread for the two notices.
class ZQXDelegate
{
public:
    static constexpr int sampleAnswerSize = 512;

    virtual ~ZQXDelegate();

    // Once per zone while loading: the fraction done, the group being read and the zone's sample path as stored in
    // the file. Returning false aborts the load.
    virtual bool loadProgress (float progress, const std::string& groupName, const std::string& samplePath) = 0;

    // A group entered or left the active list.
    virtual void activeGroupsChanged() = 0;

    // A zone's sample (path resolved against the instrument's folder) cannot be opened. The answer is written into
    // the zero-filled buffer of sampleAnswerSize bytes as zero-terminated UTF-8; empty means not found.
    virtual void requestSampleFile (const std::string& samplePath, char* answer) = 0;

    // updateParameters applied the instrument settings.
    virtual void parametersChanged() = 0;
};
