#pragma once

#include "keybag/sessions/LVUserSessionTable.h"

#include <cstdint>

// Sync bags: key-store bags that open a background user's data without the passcode, made
// while the user was unlocked and kept in "usersyncbag.kb" (uid as "%d" -> the bag's bytes).
// Everything runs on the user-session queue.
namespace lockvaultd {

// 0, or the key store's mapped code; fails (-1) when the record already has a sync bag.
int createSyncBagForSyncBubble(const LVSessionRecord& record, int32_t uid);
// 0, or the mapped code of a failed unload; a bag that is not loaded counts as unloaded.
int unloadSyncBagForSyncBubble(const LVSessionRecord& record, int32_t uid);
// 0 or -1. Drops the uid's entry from the file; the last entry takes the file with it and
// invalidates every sync bag in the key store.
int removeSyncBagForSyncBubble(const LVSessionRecord& record, int32_t uid, bool unload);
// Before a switch: drops the foreground user's sync bag when no sync services are pending.
void attemptSyncBagRemoval();
// Loads the user's keybag and its stored sync bag into the key store; 0 or a code (-1).
// A sync bag the key store refuses is removed so that the next load makes a new one.
int loadSyncBagForSyncBubble(const LVSessionRecord& record, int32_t uid);

} // namespace lockvaultd
