#pragma once

#include "keybag/service/LVOperation.h"

// The work behind each operation of the keybag service, named after the first keyword of its
// selector. The service front checks the entitlement, reads the secrets and picks the queue;
// the work answers through `done` exactly once.
namespace lockvaultd::ops {

using Work = void(const LVOperationRequest& request, LVOperationDone done);

// Passcode, escrow, class keys, lock state and unlock notes.
Work changeSystemSecretfromOldSecret; // 1
Work getPasscodeBlobWithReply; // 2
Work changeSystemSecretWithEscrow; // 3
Work changeClassKeysGenerationWithSecret; // 4
Work isKeyRollingInProgresswithreply; // 15
Work migrationWithReply; // 16
Work getLockSateInfoforUser; // 17
Work passcodeUnlockStartWithReply; // 18
Work passcodeUnlockSuccessWithReply; // 19
Work passcodeUnlockFailedWithReply; // 20
Work getDeviceLockState; // 21

// Backup bag, backup keys and stash.
Work registerBackupBag; // 5
Work getBackupBlobreply; // 6
Work getBackupkeyForInodeOrCryptoID; // 7
Work startBackupSessionwithReply; // 8
Work stopBackupSessionwithReply; // 9
Work stashCreatewithSecret; // 10
Work stashCommitwithReply; // 11
Work stashVerifywithReply; // 12
Work stashLoadwithReply; // 13
Work stashDestroywithReply; // 14

// User session table, session records and the LRU list.
Work listAllUserSessionIDsWithAReply; // 27
Work retrieveUserSessionBlobwithReply; // 28
Work deleteUserSessionBlobwithReply; // 29
Work setUserSessionSecureBackupBlob; // 31
Work retrieveUserSessionSecureBackupBlobwithReply; // 32
Work deleteUserSessionSecureBlobwithReply; // 33
Work getUserSessionAttributes; // 34
Work setUserSessionAttributes; // 35
Work foregroundUserSessionAttributesWithReply; // 36
Work userSessionLRUInfoWithReply; // 50

// User session lifecycle and volumes.
Work loadUserSession; // 22
Work unloadUserSession; // 23
Work createUserSession; // 24
Work migrateUserSession; // 25
Work removeUserSession; // 26
Work switchToUserSession; // 30
Work configureLoginUIWithUserSessionCount; // 37
Work switchToLoginUIUserSessionWithReply; // 38
Work QLVUserSessionSetInternalTest; // 43
Work limitNumberOfUserSessions; // 48
Work mountUserSessionVolumeforID; // 51
Work unmountUserSessionVolumeforID; // 52
Work userSessionDeviceConfigurationInfo; // 53

// Sync bubbles.
Work addSyncServiceSource; // 39
Work removeSyncServiceSource; // 40
Work startUserSyncBubble; // 41
Work stoptUserSyncBubble; // 42
Work currentSyncBubbleIDwithReply; // 44
Work listSyncServiceSourcesForUserSession; // 45
Work listSyncBubbleUserswithReply; // 46
Work clearSyncBubbleUserswithReply; // 47

// User switch.
Work switchBlockTasksInfoWithReply; // 49

// Secure element.
Work RunekeepEnrollWithSecret; // 54
Work RunekeepUnlockWithSecret; // 55
Work RunekeepDebugWithDebugMask; // 56

} // namespace lockvaultd::ops
