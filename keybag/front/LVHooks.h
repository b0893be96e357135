#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>

// What the start-up and the keybag files call in pieces of the daemon not built yet: user
// sessions, the backup bag and backup keys, the local services and the secure element. Each
// hook logs that it ran and answers success, or failure where success would be a lie.
namespace lockvaultd {

// User sessions: the early-boot session set-up and the daemon's session reload; false when
// there are no sessions (a single-user device) or the boot session could not be set up.
bool setupUserSessionEarlyBoot();
bool setupUserSessionStart();

// The over-the-air backup bag; 0 on success.
int register_backup_bag(const platform::Data& bag, const void* secret, size_t secretLength,
                        bool deleteDatabases);
// Message 42: drains the key store's new backup keys into the cache database.
void drain_backup_keys();

// The daemon's three local services.
void startKeybagServiceListener();
void startUserSwitchServiceListener();
void startUserLookupServiceListener();

// The secure element: whether the device binds its passcode to it, the recovery-completion
// handler of message 44, and the passcode change of a bound bag (fails until it is built).
bool is_runekeep_supported();
// The secure element's start-up: initialisation, the health activity, pre-warming.
void startRunekeep();
void handle_recovery_completion(int32_t status);
int LVChangeSystemSeSecret(int32_t handle, const void* oldPasscode, int32_t oldLength,
                           const void* newPasscode, int32_t newLength);

} // namespace lockvaultd
