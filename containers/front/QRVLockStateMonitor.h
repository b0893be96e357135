#pragma once

#include "platform/dispatch/Queue.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace crated {

// Keeps the lock-state queue suspended exactly while the device is locked. Reacts only to
// the states 0 (unlocked) and 1 (locked); suspensions and resumptions always pair.
class QRVLockStateMonitor {
public:
    using LockStateQuery = std::function<int32_t()>;

    // The daemon's: the lock-state queue and the keybag client's QLVGetDeviceLockState.
    static QRVLockStateMonitor& sharedMonitor();

    QRVLockStateMonitor(std::shared_ptr<platform::dispatch::Queue> queue, LockStateQuery query);
    QRVLockStateMonitor(const QRVLockStateMonitor&) = delete;
    QRVLockStateMonitor& operator=(const QRVLockStateMonitor&) = delete;

    // One lock-status notification (and once at start-up). Runs on the main queue in the
    // daemon; callers serialise it.
    void lockStateChanged();

    // Neither 0 nor 1 until the first reading.
    int32_t lastSeenState() const { return lastSeenState_; }
    bool holdsQueueSuspended() const { return lastSeenState_ == kLocked; }

private:
    static constexpr int32_t kUnlocked = 0;
    static constexpr int32_t kLocked = 1;

    std::shared_ptr<platform::dispatch::Queue> queue_;
    LockStateQuery query_;
    int32_t lastSeenState_ = 3;
};

// The handler of the lock-status notification.
void lockvaultd_notification_callback();

// Registers lockvaultd_notification_callback for the lock-status notification on the main
// queue; a failure is logged.
void QRVRegisterForLockStatusNotifications();

} // namespace crated
