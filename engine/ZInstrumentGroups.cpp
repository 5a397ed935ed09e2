/*
 * Owns the instrument's groups and the list of groups that receive note events. Public calls take
 * the recursive modelLock, and the Locked helpers expect it to be held. currentGroup is the group
 * set by addGroup or selectGroup. Each group's settings.active flag mirrors whether it is in
 * activeGroups. Activation changes notify the delegate after the lock is dropped. clear tears
 * everything down, and closeIdleSoundFiles trims open sample files.
 */
#include <algorithm>
#include <cmath>

#include "engine/ZInstrument.h"
#include "engine/ZSoundFile.h"
#include "engine/ZZone.h"
#include "engine/platform/Clock.h"

ZGroup* ZInstrument::addGroup (const std::string& groupName)
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    auto group = std::make_unique<ZGroup> (*this);
    group->name = groupName;
    groups.push_back (std::move (group));
    // The render loop appends to the active list without allocating: keep room for every group.
    activeGroups.reserve (groups.size());
    // A newly added group becomes the current one.
    currentGroup = groups.back().get();
    return currentGroup;
}

int ZInstrument::getNumGroups() const
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    return static_cast<int> (groups.size());
}

ZGroup* ZInstrument::getGroup (int index) const
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    // An out-of-range index gives null.
    if (index < 0 || index >= static_cast<int> (groups.size()))
        return nullptr;
    return groups[static_cast<std::size_t> (index)].get();
}

ZGroup* ZInstrument::getCurrentGroup() const
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    return currentGroup;
}

int ZInstrument::getCurrentGroupIndex() const
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    return indexOfGroupLocked (currentGroup);
}

int ZInstrument::indexOfGroupLocked (const ZGroup* group) const
{
    // Null never matches, so null and unknown groups both give -1.
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].get() == group && group != nullptr)
            return static_cast<int> (i);
    return -1;
}

void ZInstrument::selectGroup (int index)
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    // An invalid index clears the selection instead of keeping the old group.
    currentGroup = index >= 0 && index < static_cast<int> (groups.size()) ? groups[static_cast<std::size_t> (index)].get()
                                                                          : nullptr;
}

bool ZInstrument::isGroupActive (const ZGroup* group) const
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    // The audio thread changes the list itself while it renders; the flag is what other threads may read.
    return group != nullptr && indexOfGroupLocked (group) >= 0 && group->settings.active == 1;
}

void ZInstrument::activateGroup (ZGroup* group)
{
    bool changed = false;
    {
        const std::lock_guard<std::recursive_mutex> model (modelLock);
        changed = activateGroupLocked (group);
    }
    // The delegate is told only when the list changed, and after the lock is released.
    if (changed)
        notifyActiveGroupsChanged();
}

void ZInstrument::deactivateGroup (ZGroup* group)
{
    bool changed = false;
    {
        const std::lock_guard<std::recursive_mutex> model (modelLock);
        changed = deactivateGroupLocked (group);
    }
    if (changed)
        notifyActiveGroupsChanged();
}

void ZInstrument::deactivateAllGroups()
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    // Unlike activateGroup, this sends no delegate notification.
    deactivateAllGroupsLocked();
}

bool ZInstrument::activateGroupLocked (ZGroup* group)
{
    // Null and duplicates are refused and return false, so no notification follows.
    if (group == nullptr || std::find (activeGroups.begin(), activeGroups.end(), group) != activeGroups.end())
        return false;

    activeGroups.push_back (group);
    group->settings.active = 1;
    return true;
}

bool ZInstrument::deactivateGroupLocked (ZGroup* group)
{
    // A group not in the list returns false and its flag is left untouched.
    const auto found = std::find (activeGroups.begin(), activeGroups.end(), group);
    if (found == activeGroups.end())
        return false;

    activeGroups.erase (found);
    group->settings.active = 0;
    return true;
}

void ZInstrument::deactivateAllGroupsLocked()
{
    for (auto* group : activeGroups)
        group->settings.active = 0;
    activeGroups.clear();
}

void ZInstrument::notifyActiveGroupsChanged()
{
    if (auto* host = delegate.load())
        host->activeGroupsChanged();
}

void ZInstrument::clear()
{
    const std::lock_guard<std::recursive_mutex> model (modelLock);
    // modelLock is taken before serviceLock.
    platform::ScopedLock service (serviceLock);

    currentGroup = nullptr;
    activeGroups.clear();

    // No voice may play or wait for a zone that goes.
    for (int i = 0; i < voiceCount; ++i)
        voiceTable[i]->cancelPending();
    stopAllVoicesLocked();

    for (auto& group : groups)
        group.reset();
    groups.clear();
    embeddedSampleStream.reset();

    imageData.reset();
    imageSize = 0;
    reservedText.clear();
}

void ZInstrument::closeIdleSoundFiles()
{
    // Runs on the loading thread while processing is suspended.
    constexpr int openFileThreshold = 1000;
    constexpr double idleMilliseconds = 1000.0;

    if (settings.diskStreaming == 0)
        return;

    // Only the files above 1000 are closed. Example: 1003 open files closes at most three.
    int excess = openSoundFileCount() - openFileThreshold;
    if (excess <= 0)
        return;

    const double now = platform::nowMilliseconds();
    for (auto& group : groups)
    {
        for (int z = 0; z < group->getNumZones() && excess > 0; ++z)
        {
            ZZone* zone = group->getZone (z);
            ZSoundFile* file = zone->getSoundFile();
            // fabs treats a last-access time in the future the same as one in the past.
            if (file != nullptr && file->isOpen() && std::fabs (now - zone->getLastAccessTime()) > idleMilliseconds)
            {
                file->close();
                --excess;
            }
        }
        // Stops as soon as enough files are closed.
        if (excess <= 0)
            return;
    }
}
