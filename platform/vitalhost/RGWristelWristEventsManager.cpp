/*
 * Records the manager's making, its observers and its notifications in the ledger. No observer is
 * kept, so none is called back from here.
 */
#include "platform/vitalhost/RGWristelWristEventsManager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

// The monitor goes in as a fixed marker, so ledger entries do not tell one monitor from another.
RGWristelWristEventsManager::RGWristelWristEventsManager(
    std::shared_ptr<VQProfile> profile, std::shared_ptr<VQBackgroundTaskScheduler> scheduler,
    const DRNSOnWristMonitor& onWristMonitor)
    : VQRecordedObject("RGWristelWristEventsManager",
                       {VQIdentityOf(profile.get()), VQIdentityOf(scheduler.get()),
                        platform::Dictionary{{"onWristMonitor", true}}}) {}

// The pointer is only tested for null and never read, so it may point to any type.
void RGWristelWristEventsManager::addWristEventObserver(const void* observer) {
    record(
        "addWristEventObserver:",
        {observer ? platform::Value(platform::Dictionary{{"observer", true}}) : platform::Value()});
}

bool RGWristelWristEventsManager::daemonDidReceiveNotification(const std::string& name) {
    record("daemonDidReceiveNotification:", {name});
    return VQRecordingLedger::shared().answer(
        "RGWristelWristEventsManager.daemonDidReceiveNotification:");
}
