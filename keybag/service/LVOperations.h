#pragma once

#include "keybag/service/LVOperation.h"

#include <optional>
#include <string>

// The work behind each operation of the keybag service, named after the first keyword of its
// selector. The service checks the entitlement, reads the secrets and picks the queue; the
// work answers through `reply` exactly once.
namespace lockvaultd::ops {

using Data = std::optional<platform::Data>;
using Dict = std::optional<platform::Dictionary>;
using String = std::optional<std::string>;

// Passcode, escrow, class keys, lock state and unlock notes.
void changeSystemSecretfromOldSecret(const LVCaller&, LVSecret oldSecret, LVSecret newSecret,
                                     Data opaque, LVErrorReply reply); // 1
void getPasscodeBlobWithReply(const LVCaller&, LVDataReply reply); // 2
void changeSystemSecretWithEscrow(const LVCaller&, Data escrow, LVSecret oldSecret,
                                  LVSecret newSecret, Data opaque, bool keepState,
                                  LVErrorReply reply); // 3
void changeClassKeysGenerationWithSecret(const LVCaller&, LVSecret secret, int64_t option,
                                         LVErrorReply reply); // 4
void isKeyRollingInProgresswithreply(const LVCaller&, LVIntReply reply); // 15
void migrationWithReply(const LVCaller&, LVErrorReply reply); // 16
void getLockSateInfoforUser(const LVCaller&, int64_t uid, LVDictReply reply); // 17
void passcodeUnlockStartWithReply(const LVCaller&, LVErrorReply reply); // 18
void passcodeUnlockSuccessWithReply(const LVCaller&, LVErrorReply reply); // 19
void passcodeUnlockFailedWithReply(const LVCaller&, LVErrorReply reply); // 20
void getDeviceLockState(const LVCaller&, int64_t uid, bool extended, LVIntReply reply); // 21

// Backup bag, backup keys and stash.
void registerBackupBag(const LVCaller&, Data bag, LVSecret secret, LVErrorReply reply); // 5
void getBackupBlobreply(const LVCaller&, LVDataReply reply); // 6
void getBackupkeyForInodeOrCryptoID(const LVCaller&, int64_t id, LVDataReply reply); // 7
void startBackupSessionwithReply(const LVCaller&, LVErrorReply reply); // 8
void stopBackupSessionwithReply(const LVCaller&, LVErrorReply reply); // 9
void stashCreatewithSecret(const LVCaller&, LVSecret secret, int64_t mode,
                           LVErrorReply reply); // 10
void stashCommitwithReply(const LVCaller&, LVErrorReply reply); // 11
void stashVerifywithReply(const LVCaller&, LVIntReply reply); // 12
void stashLoadwithReply(const LVCaller&, LVDataReply reply); // 13
void stashDestroywithReply(const LVCaller&, LVErrorReply reply); // 14

// User session table, session records and the LRU list.
void listAllUserSessionIDsWithAReply(const LVCaller&, LVListReply reply); // 27
void retrieveUserSessionBlobwithReply(const LVCaller&, LVDataReply reply); // 28
void deleteUserSessionBlobwithReply(const LVCaller&, LVErrorReply reply); // 29
void setUserSessionSecureBackupBlob(const LVCaller&, Data blob, LVErrorReply reply); // 31
void retrieveUserSessionSecureBackupBlobwithReply(const LVCaller&, LVDataReply reply); // 32
void deleteUserSessionSecureBlobwithReply(const LVCaller&, LVErrorReply reply); // 33
void getUserSessionAttributes(const LVCaller&, Dict options, LVDictReply reply); // 34
void setUserSessionAttributes(const LVCaller&, Dict changes, LVDictReply reply); // 35
void foregroundUserSessionAttributesWithReply(const LVCaller&, LVDictReply reply); // 36
void userSessionLRUInfoWithReply(const LVCaller&, LVListReply reply); // 50

// User session lifecycle and volumes.
void loadUserSession(const LVCaller&, Dict options, LVSecret secret, LVDictReply reply); // 22
void unloadUserSession(const LVCaller&, Dict options, LVErrorReply reply); // 23
void createUserSession(const LVCaller&, Dict options, LVSecret secret, Data opaque,
                       LVDictReply reply); // 24
void migrateUserSession(const LVCaller&, Dict options, String path, LVSecret secret, Data opaque,
                        LVDictReply reply); // 25
void removeUserSession(const LVCaller&, Dict options, LVErrorReply reply); // 26
void switchToUserSession(const LVCaller&, Dict options, Data opaque, LVErrorReply reply); // 30
void configureLoginUIWithUserSessionCount(const LVCaller&, int64_t count,
                                          LVDictReply reply); // 37
void switchToLoginUIUserSessionWithReply(const LVCaller&, LVErrorReply reply); // 38
void QLVUserSessionSetInternalTest(const LVCaller&, bool setUp, LVErrorReply reply); // 43
void limitNumberOfUserSessions(const LVCaller&, int64_t limit, LVIntReply reply); // 48
void mountUserSessionVolumeforID(const LVCaller&, int64_t uid, LVErrorReply reply); // 51
void unmountUserSessionVolumeforID(const LVCaller&, int64_t uid, LVErrorReply reply); // 52
void userSessionDeviceConfigurationInfo(const LVCaller&, int64_t value,
                                        LVErrorReply reply); // 53

// Sync bubbles.
void addSyncServiceSource(const LVCaller&, String service, int64_t uid, LVErrorReply reply); // 39
void removeSyncServiceSource(const LVCaller&, String service, int64_t uid,
                             LVErrorReply reply); // 40
void startUserSyncBubble(const LVCaller&, int64_t uid, LVErrorReply reply); // 41
void stoptUserSyncBubble(const LVCaller&, int64_t uid, LVErrorReply reply); // 42
void currentSyncBubbleIDwithReply(const LVCaller&, LVIntReply reply); // 44
void listSyncServiceSourcesForUserSession(const LVCaller&, Dict options,
                                          LVListReply reply); // 45
void listSyncBubbleUserswithReply(const LVCaller&, LVListReply reply); // 46
void clearSyncBubbleUserswithReply(const LVCaller&, LVErrorReply reply); // 47

// User switch.
void switchBlockTasksInfoWithReply(const LVCaller&, LVListReply reply); // 49

// Secure element.
void RunekeepEnrollWithSecret(const LVCaller&, LVSecret secret, LVErrorReply reply); // 54
void RunekeepUnlockWithSecret(const LVCaller&, LVSecret secret, LVIntReply reply); // 55
void RunekeepDebugWithDebugMask(const LVCaller&, int64_t mask, LVErrorReply reply); // 56

} // namespace lockvaultd::ops
