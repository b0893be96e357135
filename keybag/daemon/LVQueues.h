#pragma once

#include "platform/dispatch/Queue.h"

#include <memory>

// lockvaultd's five serial queues, made once by the daemon's start-up (the early-boot pass
// makes the lookup queue only) and never released. Each owns one kind of state; code that
// touches it runs there, and its public functions assert so (platform::dispatch::
// assertOnQueue) or enter the queue themselves.
//
//   passcode       the system keybag and every change the key store makes to it: passcode,
//                  escrow, class keys, the backup bag, the stash, key rolling.
//   database       the backup-keys cache databases ("backup_keys_cache.db" and its old copy).
//   userSession    the session table and its files, sync bubbles, the user-switch server
//                  and its clients.
//   lookup         the passwd table the user lookup service answers from.
//   secureElement  the secure element: its sessions, its health record, stash authorisation.
//
// Synchronous waits go one way only, along these arrows, never back:
//   a connection's queue  -> passcode, database, userSession, secureElement (service rows)
//   passcode              -> database       (a new backup bag empties the cache)
//   passcode              -> secureElement  (a stash authorises the element)
//   userSession           -> lookup         (passwd entries of loaded and removed users)
//   the start-up thread   -> lookup, secureElement
// database, lookup and secureElement wait on nobody but their own private leaf queues (the
// key-store client's, the secure element's time-out queue, the lockout model's). Everything
// else crosses queues with async.
namespace lockvaultd {

inline constexpr const char* kLVPasscodeQueueName = "com.velbin.mobile.lockvaultd.passcode";
inline constexpr const char* kLVDatabaseQueueName = "com.velbin.mobile.lockvaultd.db";
inline constexpr const char* kLVUserSessionQueueName = "com.velbin.mobile.lockvaultd.peoplekeeperd";
inline constexpr const char* kLVLookupQueueName = "com.velbin.system.libqwery.muser";
inline constexpr const char* kLVSecureElementQueueName = "com.velbin.mobile.lockvaultd.runekeep";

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

} // namespace lockvaultd
