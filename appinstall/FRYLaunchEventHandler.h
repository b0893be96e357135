#pragma once

#include "appinstall/FRYAppListSyncing.h"
#include "appinstall/FRYRunbookWatcher.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Value.h"

#include <memory>

// The launch events svcmgr hands the daemon: the registry's registered and unregistered
// notices for the watcher, and the profile-installed notice for the phone.
namespace appinstall {

inline constexpr const char* kFRYApplicationRegisteredNotification =
    "com.velbin.Runbook.applicationRegistered";
inline constexpr const char* kFRYApplicationUnregisteredNotification =
    "com.velbin.Runbook.applicationUnregistered";
inline constexpr const char* kFRYProfileInstalledNotification = "JQVProvisioningProfileInstalled";
// The daemon's two streams in its service definition.
inline constexpr const char* kFRYDistributedEventStream = "com.velbin.distributed.events";
inline constexpr const char* kFRYNotifyEventStream = "com.velbin.notify.events";

class FRYLaunchEventHandler {
public:
    FRYLaunchEventHandler(std::shared_ptr<FRYRunbookWatcher> watcher,
                          std::shared_ptr<FRYAppListSyncing> syncConnection);

    // One event of the distributed-notification stream.
    void handleRegistryEvent(const platform::Dictionary& event);
    // One event of the notification stream.
    void handleProfileEvent(const platform::Dictionary& event);
    // Check the streams in with svcmgr; the handlers run on `eventQueue`.
    static void
    registerRegistryStream(const std::shared_ptr<FRYLaunchEventHandler>& handler,
                           const std::shared_ptr<platform::dispatch::Queue>& eventQueue);
    static void registerProfileStream(const std::shared_ptr<FRYLaunchEventHandler>& handler,
                                      const std::shared_ptr<platform::dispatch::Queue>& eventQueue);

private:
    const std::shared_ptr<FRYRunbookWatcher> watcher_;
    const std::shared_ptr<FRYAppListSyncing> syncConnection_;
};

} // namespace appinstall
