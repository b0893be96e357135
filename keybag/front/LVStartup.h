#pragma once

#include "platform/foundation/Value.h"

// The two modes of lockvaultd's main.
namespace lockvaultd {

inline constexpr int kLVExitResources = 71;
inline constexpr const char* kLVFirstUnlockEvent = "com.velbin.mobile.lockvaultd.first_unlock";
inline constexpr const char* kLVNotificationMatchingStream = "com.velbin.notify.events";

// "--init": puts the device keybag into the key store when it holds none, binds it to the data
// volume, registers the backup bag, bootstraps the data volume's classes, sets up the boot
// session and the backup-keys directory. Answers 0, or restarts the device fatally.
int lockvaultd_early_boot();

// The long-running daemon: queues, sessions, the key store's notification port, the services,
// the disk log, then the main loop for ever. Answers 71 only when its queues cannot be made.
int lockvaultd_daemon();

// A notification-matching event; the first-unlock one moves the backup-keys databases to
// class C (deleting those that cannot be).
void lv_handle_matching_event(const platform::Dictionary& event);

} // namespace lockvaultd
