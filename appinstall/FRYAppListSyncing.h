#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/workspace/RNApplicationProxy.h"

// What the app-list watcher, the maintenance scheduler and the launch events ask of the sync connection with the
// phone. Each call only queues the work on the connection's own queue and returns at once.
namespace appinstall {

using FRYProxyList = std::vector<std::shared_ptr<platform::workspace::RNApplicationProxy>>;

class FRYAppListSyncing {
public:
    virtual ~FRYAppListSyncing() = default;
    // Tells the phone about the changed apps and posts the applications-updated notification.
    virtual void noteNewApps(const FRYProxyList& added, const FRYProxyList& updated,
                             const std::vector<std::string>& removed) = 0;
    // The registry was rebuilt: a full reunion sync, with no notification.
    virtual void noteDatabaseRebuild() = 0;
    // The daily unsolicited reunion sync.
    virtual void performPeriodicResync() = 0;
    // A provisioning profile was installed on the watch.
    virtual void noteProfileAdded() = 0;
};

} // namespace appinstall
