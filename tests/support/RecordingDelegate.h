#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ZQXDelegate.h"

// A ZQXDelegate for tests: records every call, answers sample requests from a table and can abort a load.
class RecordingDelegate : public ZQXDelegate
{
public:
    struct Progress
    {
        float progress;
        std::string groupName;
        std::string samplePath;
    };

    bool loadProgress (float progress, const std::string& groupName, const std::string& samplePath) override;
    void activeGroupsChanged() override;
    void requestSampleFile (const std::string& samplePath, char* answer) override;
    void parametersChanged() override;

    // Answers a request for `requested` with `answer`; an unlisted request gets an empty answer.
    void answerSampleRequest (const std::string& requested, const std::string& answer);
    // loadProgress returns false from its n-th call on (counting from 1); 0 never aborts.
    void abortLoadAtCall (int n) { abortAtCall = n; }

    std::vector<Progress> progressCalls() const;
    std::vector<std::string> sampleRequests() const;
    int activeGroupsChangedCount() const;
    int parametersChangedCount() const;

private:
    mutable std::mutex lock;
    std::vector<Progress> progress;
    std::vector<std::string> requests;
    std::vector<std::pair<std::string, std::string>> answers;
    int activeGroupsNotices = 0;
    int parameterNotices = 0;
    int abortAtCall = 0;
};
