#pragma once

#include "worldclock/ZHLWorldClockPreferencesListenerObserver.h"

#include <memory>
#include <vector>

namespace meridians {

// Hears that another process changed the world clock preferences and, when the stored list
// did change, runs its observers' blocks. Registered for the notification while it has
// observers. Used on the main thread.
class ZHLWorldCitiesChangedListener {
public:
    static ZHLWorldCitiesChangedListener& sharedListener();

    // The record, also when an equal one is kept already; null for a null block.
    std::shared_ptr<ZHLWorldClockPreferencesListenerObserver>
    addObserverOnQueue(std::shared_ptr<platform::dispatch::Queue> queue,
                       ZHLWorldClockPreferencesListenerObserver::Block block);
    void removeObserver(const std::shared_ptr<ZHLWorldClockPreferencesListenerObserver>& record);
    void activate();
    void deactivate();
    void _notifyPrefsChanged();
    // The notification's callback, on the centre's queue: hops to the main queue.
    static void preferencesDidChange();

    const std::vector<std::shared_ptr<ZHLWorldClockPreferencesListenerObserver>>&
    observers() const {
        return observers_;
    }
    bool active() const { return active_; }

private:
    ZHLWorldCitiesChangedListener() = default;
    bool contains(const ZHLWorldClockPreferencesListenerObserver& record) const;

    std::vector<std::shared_ptr<ZHLWorldClockPreferencesListenerObserver>> observers_;
    bool active_ = false;
};

} // namespace meridians
