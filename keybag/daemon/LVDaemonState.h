#pragma once

#include "platform/dispatch/Queue.h"

#include <memory>

// The daemon's process-wide queues and flags, made in main and never released.
namespace lockvaultd {

inline constexpr const char* kLVPasscodeQueueName = "com.velbin.mobile.lockvaultd.passcode";
inline constexpr const char* kLVDatabaseQueueName = "com.velbin.mobile.lockvaultd.db";
inline constexpr const char* kLVUserSessionQueueName = "com.velbin.mobile.lockvaultd.peoplekeeperd";
inline constexpr const char* kLVLookupQueueName = "com.velbin.system.libqwery.muser";
inline constexpr const char* kLVSecureElementQueueName = "com.velbin.mobile.lockvaultd.runekeep";

// Each kind of state belongs to one queue: keybags and key-store changes to the passcode
// queue, the backup-keys databases to the database queue, the session table to the
// user-session queue, the lookup tables to the lookup queue, the secure element to its own.
struct LVQueues {
    std::shared_ptr<platform::dispatch::Queue> passcode;
    std::shared_ptr<platform::dispatch::Queue> database;
    std::shared_ptr<platform::dispatch::Queue> userSession;
    std::shared_ptr<platform::dispatch::Queue> lookup;
    std::shared_ptr<platform::dispatch::Queue> secureElement;
};

const LVQueues& lv_queues();
// The five queues; on a multi-user device with quality-of-service classes (the database
// queue user-interactive, the others user-initiated).
void lv_make_queues(bool multiUser);
// The early-boot pass makes the lookup queue only.
void lv_make_lookup_queue();

// Set when the first unlock since boot is seen; never goes back to false.
bool lv_first_unlock_seen();
void lv_set_first_unlock_seen();

} // namespace lockvaultd
