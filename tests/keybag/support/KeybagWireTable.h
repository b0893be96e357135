#pragma once

#include "keybag/service/LVTUBEProtocol.h"

#include <cstddef>

// The keybag service as its clients were built against it: the 56 operations in protocol
// order, each with its entitlement and its argument and reply types, one letter each: 'f' a
// secret's file handle (or null), 'i' an integer, 'b' a boolean, 'd' data, 'D' a dictionary,
// 's' a string, 'a' an array (those four may be null), 'e' the error.
namespace lockvaultd::testing {

struct KeybagWireOperation {
    int number;
    const char* selector;
    const char* entitlement; // null: none
    const char* arguments;
    const char* reply;
};

inline constexpr const char* kDev = kLVEntitlementDevice;
inline constexpr const char* kBak = kLVEntitlementBackup;
inline constexpr const char* kStash = kLVEntitlementStash;
inline constexpr const char* kSync = kLVEntitlementSessionSyncTest;

inline constexpr KeybagWireOperation kKeybagWireTable[] = {
    {1, "changeSystemSecretfromOldSecret:oldSize:toNewSecret:newSize:opaqueData:reply:", kDev, "fifid", "e"},
    {2, "getPasscodeBlobWithReply:", kDev, "", "de"},
    {3, "changeSystemSecretWithEscrow:fromOldSecret:oldSize:toNewSecret:newSize:opaqueData:keepstate:reply:", kDev, "dfifidb", "e"},
    {4, "changeClassKeysGenerationWithSecret:secretSize:generationOption:reply:", kDev, "fii", "e"},
    {5, "registerBackupBag:withSecret:secretSize:reply:", kBak, "dfi", "e"},
    {6, "getBackupBlobreply:", kBak, "", "de"},
    {7, "getBackupkeyForInodeOrCryptoID:reply:", kBak, "i", "de"},
    {8, "startBackupSessionwithReply:", kBak, "", "e"},
    {9, "stopBackupSessionwithReply:", kBak, "", "e"},
    {10, "stashCreatewithSecret:secrestSize:withMode:reply:", kStash, "fii", "e"},
    {11, "stashCommitwithReply:", kStash, "", "e"},
    {12, "stashVerifywithReply:", kStash, "", "ie"},
    {13, "stashLoadwithReply:", kStash, "", "de"},
    {14, "stashDestroywithReply:", kStash, "", "e"},
    {15, "isKeyRollingInProgresswithreply:", nullptr, "", "ie"},
    {16, "migrationWithReply:", nullptr, "", "e"},
    {17, "getLockSateInfoforUser:WithReply:", nullptr, "i", "De"},
    {18, "passcodeUnlockStartWithReply:", kDev, "", "e"},
    {19, "passcodeUnlockSuccessWithReply:", kDev, "", "e"},
    {20, "passcodeUnlockFailedWithReply:", kDev, "", "e"},
    {21, "getDeviceLockState:needsExtended:withReply:", nullptr, "ib", "ie"},
    {22, "loadUserSession:withSecret:oldSize:reply:", kLVEntitlementSessionLoad, "Dfi", "De"},
    {23, "unloadUserSession:reply:", kLVEntitlementSessionLoad, "D", "e"},
    {24, "createUserSession:withSecret:oldSize:withOpaqueData:reply:", kLVEntitlementSessionLoad, "Dfid", "De"},
    {25, "migrateUserSession:fromfilePath:withSecret:oldSize:withOpaqueData:reply:", kLVEntitlementSessionLoad, "Dsfid", "De"},
    {26, "removeUserSession:reply:", kLVEntitlementSessionDelete, "D", "e"},
    {27, "listAllUserSessionIDsWithAReply:", kLVEntitlementSessionInfo, "", "ae"},
    {28, "retrieveUserSessionBlobwithReply:", kLVEntitlementSessionRetrieve, "", "de"},
    {29, "deleteUserSessionBlobwithReply:", kLVEntitlementSessionRetrieve, "", "e"},
    {30, "switchToUserSession:withOpaqueData:reply:", kLVEntitlementSessionSwitch, "Dd", "e"},
    {31, "setUserSessionSecureBackupBlob:withReply:", kLVEntitlementSessionSecureBackup, "d", "e"},
    {32, "retrieveUserSessionSecureBackupBlobwithReply:", kLVEntitlementSessionSecureBackup, "", "de"},
    {33, "deleteUserSessionSecureBlobwithReply:", kLVEntitlementSessionSecureBackup, "", "e"},
    {34, "getUserSessionAttributes:reply:", kLVEntitlementSessionInfo, "D", "De"},
    {35, "setUserSessionAttributes:reply:", kLVEntitlementSessionInfo, "D", "De"},
    {36, "foregroundUserSessionAttributesWithReply:", nullptr, "", "De"},
    {37, "configureLoginUIWithUserSessionCount:reply:", kLVEntitlementSessionSigninPane, "i", "De"},
    {38, "switchToLoginUIUserSessionWithReply:", kLVEntitlementSessionSigninPane, "", "e"},
    {39, "addSyncServiceSource:toUserSession:withReply:", kSync, "si", "e"},
    {40, "removeSyncServiceSource:toUserSession:withReply:", kSync, "si", "e"},
    {41, "startUserSyncBubble:withReply:", kSync, "i", "e"},
    {42, "stoptUserSyncBubble:withReply:", kSync, "i", "e"},
    {43, "QLVUserSessionSetInternalTest:withReply:", kSync, "b", "e"},
    {44, "currentSyncBubbleIDwithReply:", kSync, "", "ie"},
    {45, "listSyncServiceSourcesForUserSession:withReply:", kSync, "D", "ae"},
    {46, "listSyncBubbleUserswithReply:", kSync, "", "ae"},
    {47, "clearSyncBubbleUserswithReply:", kSync, "", "e"},
    {48, "limitNumberOfUserSessions:withReply:", kSync, "i", "ie"},
    {49, "switchBlockTasksInfoWithReply:", kSync, "", "ae"},
    {50, "userSessionLRUInfoWithReply:", kSync, "", "ae"},
    {51, "mountUserSessionVolumeforID:withReply:", kSync, "i", "e"},
    {52, "unmountUserSessionVolumeforID:withReply:", kSync, "i", "e"},
    {53, "userSessionDeviceConfigurationInfo:withReply:", kLVEntitlementSessionDeviceConfig, "i", "e"},
    {54, "RunekeepEnrollWithSecret:secretSize:withReply:", kDev, "fi", "e"},
    {55, "RunekeepUnlockWithSecret:secretSize:withReply:", kDev, "fi", "ie"},
    {56, "RunekeepDebugWithDebugMask:withReply:", kDev, "i", "e"},
};

} // namespace lockvaultd::testing
