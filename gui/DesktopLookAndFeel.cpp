#include "gui/DesktopLookAndFeel.h"

#include <algorithm>
#include <mutex>
#include <vector>

// The module's living look and feels, in the order they were made, and those that went but may still be the
// desktop's default until the message thread has replaced it.
class DesktopLookAndFeel::Registry : public std::enable_shared_from_this<Registry>
{
public:
    static std::shared_ptr<Registry> ofModule()
    {
        static std::mutex guard;
        static std::weak_ptr<Registry> current;
        const std::lock_guard<std::mutex> lock (guard);
        auto registry = current.lock();
        if (registry == nullptr)
        {
            registry = std::make_shared<Registry>();
            current = registry;
        }
        return registry;
    }

    CLookAndFeel* add()
    {
        auto made = std::make_unique<CLookAndFeel>();
        auto* added = made.get();
        {
            const std::lock_guard<std::mutex> lock (listLock);
            living.push_back (std::move (made));
        }
        changed();
        return added;
    }

    void retire (CLookAndFeel* gone)
    {
        {
            const std::lock_guard<std::mutex> lock (listLock);
            const auto found = std::find_if (living.begin(), living.end(), [gone] (const auto& p) { return p.get() == gone; });
            if (found == living.end())
                return;
            retired.push_back (std::move (*found));
            living.erase (found);
        }
        changed();
    }

private:
    void changed()
    {
        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        {
            apply();
            return;
        }

        // Without a message loop to run it (JUCE not initialised, or shutting down), nothing paints either.
        if (! juce::MessageManager::callAsync ([self = shared_from_this()] { self->apply(); }))
            apply();
    }

    // On the message thread or under its lock.
    void apply()
    {
        const std::lock_guard<std::mutex> applying (applyLock);
        CLookAndFeel* wanted = nullptr;
        std::vector<std::unique_ptr<CLookAndFeel>> gone;
        {
            const std::lock_guard<std::mutex> lock (listLock);
            wanted = living.empty() ? nullptr : living.back().get();
            gone.swap (retired);
        }

        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            // Every component on the desktop is told, and lays itself out again, here.
            auto& desktop = juce::Desktop::getInstance();
            auto* current = &desktop.getDefaultLookAndFeel();
            const bool currentGoes = std::any_of (gone.begin(), gone.end(), [current] (const auto& p) { return p.get() == current; });
            if (wanted != nullptr ? current != wanted : currentGoes)
                desktop.setDefaultLookAndFeel (wanted);
        }
        // What goes is deleted now that the default no longer points at it.
    }

    std::mutex listLock;
    std::vector<std::unique_ptr<CLookAndFeel>> living, retired;
    std::mutex applyLock;  // one at a time, also where no message thread runs
};

DesktopLookAndFeel::DesktopLookAndFeel()
    : registry (Registry::ofModule()),
      lookAndFeel (registry->add())
{
}

DesktopLookAndFeel::~DesktopLookAndFeel()
{
    registry->retire (lookAndFeel);
}
