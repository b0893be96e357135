#include "keybag/service/LVTUBEProtocol.h"

#include <cstring>
#include <string>
#include <vector>

namespace lockvaultd {

namespace {

using Q = LVTUBEQueue;

constexpr const char* kDev = kLVEntitlementDevice;
constexpr const char* kBak = kLVEntitlementBackup;
constexpr const char* kStash = kLVEntitlementStash;
constexpr const char* kSync = kLVEntitlementSessionSyncTest;

// Operations 18-20 and 54-56 are gated like the other passcode operations: an unentitled
// process must not drive the lockout model or the secure element.
constexpr LVTUBEOperation kOperations[] = {
    {1, "changeSystemSecretfromOldSecret:oldSize:toNewSecret:newSize:opaqueData:reply:", kDev,
     Q::PasscodeSync, "fifid", "e"},
    {2, "getPasscodeBlobWithReply:", kDev, Q::PasscodeSync, "", "de"},
    {3,
     "changeSystemSecretWithEscrow:fromOldSecret:oldSize:toNewSecret:newSize:opaqueData:keepstate:"
     "reply:",
     kDev, Q::PasscodeSync, "dfifidb", "e"},
    {4, "changeClassKeysGenerationWithSecret:secretSize:generationOption:reply:", kDev,
     Q::PasscodeSync, "fii", "e"},
    {5, "registerBackupBag:withSecret:secretSize:reply:", kBak, Q::PasscodeSync, "dfi", "e"},
    {6, "getBackupBlobreply:", kBak, Q::PasscodeSync, "", "de"},
    {7, "getBackupkeyForInodeOrCryptoID:reply:", kBak, Q::Database, "i", "de"},
    {8, "startBackupSessionwithReply:", kBak, Q::Database, "", "e"},
    {9, "stopBackupSessionwithReply:", kBak, Q::Database, "", "e"},
    // Its work moves on to the secure-element queue itself.
    {10, "stashCreatewithSecret:secrestSize:withMode:reply:", kStash, Q::PasscodeSync, "fii", "e"},
    {11, "stashCommitwithReply:", kStash, Q::PasscodeSync, "", "e"},
    {12, "stashVerifywithReply:", kStash, Q::PasscodeSync, "", "ie"},
    {13, "stashLoadwithReply:", kStash, Q::Connection, "", "de"},
    {14, "stashDestroywithReply:", kStash, Q::PasscodeSync, "", "e"},
    {15, "isKeyRollingInProgresswithreply:", nullptr, Q::PasscodeSync, "", "ie"},
    {16, "migrationWithReply:", nullptr, Q::Connection, "", "e"},
    {17, "getLockSateInfoforUser:WithReply:", nullptr, Q::PasscodeSync, "i", "De"},
    {18, "passcodeUnlockStartWithReply:", kDev, Q::Connection, "", "e"},
    {19, "passcodeUnlockSuccessWithReply:", kDev, Q::Connection, "", "e"},
    {20, "passcodeUnlockFailedWithReply:", kDev, Q::Connection, "", "e"},
    {21, "getDeviceLockState:needsExtended:withReply:", nullptr, Q::Connection, "ib", "ie"},
    {22, "loadUserSession:withSecret:oldSize:reply:", kLVEntitlementSessionLoad, Q::UserSession,
     "Dfi", "De"},
    {23, "unloadUserSession:reply:", kLVEntitlementSessionLoad, Q::UserSession, "D", "e"},
    {24, "createUserSession:withSecret:oldSize:withOpaqueData:reply:", kLVEntitlementSessionLoad,
     Q::UserSession, "Dfid", "De"},
    {25, "migrateUserSession:fromfilePath:withSecret:oldSize:withOpaqueData:reply:",
     kLVEntitlementSessionLoad, Q::UserSession, "Dsfid", "De"},
    {26, "removeUserSession:reply:", kLVEntitlementSessionDelete, Q::UserSession, "D", "e"},
    {27, "listAllUserSessionIDsWithAReply:", kLVEntitlementSessionInfo, Q::Connection, "", "ae"},
    {28, "retrieveUserSessionBlobwithReply:", kLVEntitlementSessionRetrieve, Q::UserSession, "",
     "de"},
    {29, "deleteUserSessionBlobwithReply:", kLVEntitlementSessionRetrieve, Q::UserSession, "", "e"},
    {30, "switchToUserSession:withOpaqueData:reply:", kLVEntitlementSessionSwitch, Q::UserSession,
     "Dd", "e"},
    {31, "setUserSessionSecureBackupBlob:withReply:", kLVEntitlementSessionSecureBackup,
     Q::UserSession, "d", "e"},
    {32, "retrieveUserSessionSecureBackupBlobwithReply:", kLVEntitlementSessionSecureBackup,
     Q::UserSession, "", "de"},
    {33, "deleteUserSessionSecureBlobwithReply:", kLVEntitlementSessionSecureBackup, Q::UserSession,
     "", "e"},
    {34, "getUserSessionAttributes:reply:", kLVEntitlementSessionInfo, Q::UserSession, "D", "De"},
    {35, "setUserSessionAttributes:reply:", kLVEntitlementSessionInfo, Q::UserSession, "D", "De"},
    {36, "foregroundUserSessionAttributesWithReply:", nullptr, Q::UserSession, "", "De"},
    {37, "configureLoginUIWithUserSessionCount:reply:", kLVEntitlementSessionSigninPane,
     Q::UserSession, "i", "De"},
    {38, "switchToLoginUIUserSessionWithReply:", kLVEntitlementSessionSigninPane, Q::Connection, "",
     "e"},
    {39, "addSyncServiceSource:toUserSession:withReply:", kSync, Q::UserSession, "si", "e"},
    {40, "removeSyncServiceSource:toUserSession:withReply:", kSync, Q::UserSession, "si", "e"},
    {41, "startUserSyncBubble:withReply:", kSync, Q::UserSession, "i", "e"},
    {42, "stoptUserSyncBubble:withReply:", kSync, Q::UserSession, "i", "e"},
    {43, "QLVUserSessionSetInternalTest:withReply:", kSync, Q::UserSession, "b", "e"},
    {44, "currentSyncBubbleIDwithReply:", kSync, Q::UserSession, "", "ie"},
    {45, "listSyncServiceSourcesForUserSession:withReply:", kSync, Q::UserSession, "D", "ae"},
    {46, "listSyncBubbleUserswithReply:", kSync, Q::UserSession, "", "ae"},
    {47, "clearSyncBubbleUserswithReply:", kSync, Q::UserSession, "", "e"},
    {48, "limitNumberOfUserSessions:withReply:", kSync, Q::Connection, "i", "ie"},
    {49, "switchBlockTasksInfoWithReply:", kSync, Q::UserSession, "", "ae"},
    {50, "userSessionLRUInfoWithReply:", kSync, Q::UserSession, "", "ae"},
    {51, "mountUserSessionVolumeforID:withReply:", kSync, Q::UserSession, "i", "e"},
    {52, "unmountUserSessionVolumeforID:withReply:", kSync, Q::UserSession, "i", "e"},
    {53, "userSessionDeviceConfigurationInfo:withReply:", kLVEntitlementSessionDeviceConfig,
     Q::UserSession, "i", "e"},
    {54, "RunekeepEnrollWithSecret:secretSize:withReply:", kDev, Q::PasscodeAsync, "fi", "e"},
    {55, "RunekeepUnlockWithSecret:secretSize:withReply:", kDev, Q::SecureElement, "fi", "ie"},
    {56, "RunekeepDebugWithDebugMask:withReply:", kDev, Q::Connection, "i", "e"},
};

static_assert(std::size(kOperations) == 56);

platform::tube::Param paramFor(char letter) {
    using platform::tube::ArgType;
    using platform::tube::nullable;
    switch (letter) {
    case 'f':
        return nullable(ArgType::Fd);
    case 'i':
        return ArgType::Integer;
    case 'b':
        return ArgType::Bool;
    case 'd':
        return nullable(ArgType::Data);
    case 'D':
        return nullable(ArgType::Dictionary);
    case 's':
        return nullable(ArgType::String);
    case 'a':
        return nullable(ArgType::Array);
    default:
        return ArgType::Error;
    }
}

std::vector<platform::tube::Param> paramsFor(const char* letters) {
    std::vector<platform::tube::Param> params;
    for (const char* c = letters; *c; ++c)
        params.push_back(paramFor(*c));
    return params;
}

} // namespace

std::span<const LVTUBEOperation> lv_tube_operations() {
    return kOperations;
}

const LVTUBEOperation* lv_tube_operation(const char* selector) {
    for (const auto& operation : kOperations) {
        if (std::strcmp(operation.selector, selector) == 0)
            return &operation;
    }
    return nullptr;
}

const LVTUBEOperation* lv_tube_operation(int number) {
    if (number < 1 || number > static_cast<int>(std::size(kOperations)))
        return nullptr;
    return &kOperations[number - 1];
}

std::shared_ptr<const platform::tube::Interface> lv_tube_interface() {
    static const auto interface = [] {
        std::vector<platform::tube::Method> methods;
        for (const auto& operation : kOperations)
            methods.push_back(platform::tube::Method::withReply(
                operation.selector, paramsFor(operation.arguments), paramsFor(operation.reply)));
        return platform::tube::Interface::withProtocol(kLVTUBEProtocolName, std::move(methods));
    }();
    return interface;
}

bool lv_tube_uses_session_codes(int number) {
    return number == 22 || number == 24 || number == 25;
}

bool lv_tube_logs_start_and_end(int number) {
    return number >= 22 && number <= 27;
}

} // namespace lockvaultd
