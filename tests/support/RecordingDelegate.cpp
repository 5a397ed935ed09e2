/*
 * Records every delegate callback under one mutex, so engine threads and the test thread can call
 * in at the same time. The accessors return copies taken under that lock. Sample requests are
 * answered from a list of path and answer pairs.
 */
#include "tests/support/RecordingDelegate.h"

#include <algorithm>
#include <cstring>

bool RecordingDelegate::loadProgress (float value, const std::string& groupName, const std::string& samplePath)
{
    std::lock_guard<std::mutex> guard (lock);
    progress.push_back ({ value, groupName, samplePath });
    // The size is counted after the push. With abortAtCall 3, calls 1 and 2 return true and every
    // call from 3 on returns false.
    return abortAtCall == 0 || static_cast<int> (progress.size()) < abortAtCall;
}

void RecordingDelegate::activeGroupsChanged()
{
    std::lock_guard<std::mutex> guard (lock);
    ++activeGroupsNotices;
}

void RecordingDelegate::requestSampleFile (const std::string& samplePath, char* answer)
{
    std::lock_guard<std::mutex> guard (lock);
    requests.push_back (samplePath);
    // Every matching pair is copied in the order added, so the last answer added for a path wins.
    // At most sampleAnswerSize - 1 characters are copied, and with no match the buffer is left as
    // the caller gave it.
    for (const auto& [requested, reply] : answers)
        if (requested == samplePath)
            std::strncpy (answer, reply.c_str(), sampleAnswerSize - 1);
}

void RecordingDelegate::parametersChanged()
{
    std::lock_guard<std::mutex> guard (lock);
    ++parameterNotices;
}

void RecordingDelegate::answerSampleRequest (const std::string& requested, const std::string& answer)
{
    std::lock_guard<std::mutex> guard (lock);
    answers.emplace_back (requested, answer);
}

// Copies are returned so that callers read them without holding the lock.
std::vector<RecordingDelegate::Progress> RecordingDelegate::progressCalls() const
{
    std::lock_guard<std::mutex> guard (lock);
    return progress;
}

std::vector<std::string> RecordingDelegate::sampleRequests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return requests;
}

int RecordingDelegate::activeGroupsChangedCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return activeGroupsNotices;
}

int RecordingDelegate::parametersChangedCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return parameterNotices;
}
