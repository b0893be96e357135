/*
 * Turns lock-status notifications into suspending and resuming one queue. A notification carries
 * no state of its own, so the callback has the shared monitor query the current state, compare it
 * with the last one seen and act only on a change.
 */
#include "containers/front/QRVLockStateMonitor.h"

#include "containers/front/QRVLog.h"
#include "containers/front/QRVQueues.h"
#include "platform/keybagclient/KeybagClient.h"
#include "platform/notify/Notify.h"

namespace crated {

QRVLockStateMonitor& QRVLockStateMonitor::sharedMonitor() {
    static auto* monitor =
        new QRVLockStateMonitor(QRVLockStateQueue(), [] { return QLVGetDeviceLockState(nullptr); });
    return *monitor;
}

QRVLockStateMonitor::QRVLockStateMonitor(std::shared_ptr<platform::dispatch::Queue> queue,
                                         LockStateQuery query)
    : queue_(std::move(queue)), query_(std::move(query)) {}

// Readings 0, 1, 1, 2, 0 give one suspend and one resume: the second 1 finds kLocked already
// stored, and the 2 leaves it stored, so the last 0 still resumes.
void QRVLockStateMonitor::lockStateChanged() {
    const int32_t state = query_();
    QRVLog(kQRVLogLevelDebug, "lockvaultd_notification_callback", "LockState=%d", state);
    if (state == kLocked) {
        if (lastSeenState_ != kLocked)
            queue_->suspend();
        lastSeenState_ = kLocked;
        return;
    }
    if (state == kUnlocked) {
        if (lastSeenState_ == kLocked)
            queue_->resume();
        lastSeenState_ = kUnlocked;
    }
}

void lockvaultd_notification_callback() {
    QRVLockStateMonitor::sharedMonitor().lockStateChanged();
}

void QRVRegisterForLockStatusNotifications() {
    const char* name = platform::keybagclient::kLockvaultLockStatusNotifyToken;
    // The token is not kept, so nothing here can cancel the registration.
    int token = 0;
    uint32_t status = notify_register_dispatch(name, &token, platform::dispatch::mainQueue(),
                                               [](int) { lockvaultd_notification_callback(); });
    if (status != NOTIFY_STATUS_OK) {
        QRVLog(kQRVLogLevelError, "main",
               "notify_register_dispatch for notification \"%s\" failed; returned %d\n", name,
               int(status));
    }
}

} // namespace crated
