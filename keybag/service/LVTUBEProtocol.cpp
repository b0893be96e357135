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
     Q::PasscodeSync, "fifid", "e", ops::changeSystemSecretfromOldSecret},
    {2, "getPasscodeBlobWithReply:", kDev, Q::PasscodeSync, "", "de", ops::getPasscodeBlobWithReply},
    {3,
     "changeSystemSecretWithEscrow:fromOldSecret:oldSize:toNewSecret:newSize:opaqueData:keepstate:"
     "reply:",
     kDev, Q::PasscodeSync, "dfifidb", "e", ops::changeSystemSecretWithEscrow},
    {4, "changeClassKeysGenerationWithSecret:secretSize:generationOption:reply:", kDev,
     Q::PasscodeSync, "fii", "e", ops::changeClassKeysGenerationWithSecret},
    {5, "registerBackupBag:withSecret:secretSize:reply:", kBak, Q::PasscodeSync, "dfi", "e", ops::registerBackupBag},
    {6, "getBackupBlobreply:", kBak, Q::PasscodeSync, "", "de", ops::getBackupBlobreply},
    {7, "getBackupkeyForInodeOrCryptoID:reply:", kBak, Q::Database, "i", "de", ops::getBackupkeyForInodeOrCryptoID},
    {8, "startBackupSessionwithReply:", kBak, Q::Database, "", "e", ops::startBackupSessionwithReply},
    {9, "stopBackupSessionwithReply:", kBak, Q::Database, "", "e", ops::stopBackupSessionwithReply},
    // Its work moves on to the secure-element queue itself.
    {10, "stashCreatewithSecret:secrestSize:withMode:reply:", kStash, Q::PasscodeSync, "fii", "e", ops::stashCreatewithSecret},
    {11, "stashCommitwithReply:", kStash, Q::PasscodeSync, "", "e", ops::stashCommitwithReply},
    {12, "stashVerifywithReply:", kStash, Q::PasscodeSync, "", "ie", ops::stashVerifywithReply},
    {13, "stashLoadwithReply:", kStash, Q::Connection, "", "de", ops::stashLoadwithReply},
    {14, "stashDestroywithReply:", kStash, Q::PasscodeSync, "", "e", ops::stashDestroywithReply},
    {15, "isKeyRollingInProgresswithreply:", nullptr, Q::PasscodeSync, "", "ie", ops::isKeyRollingInProgresswithreply},
    {16, "migrationWithReply:", nullptr, Q::Connection, "", "e", ops::migrationWithReply},
    {17, "getLockSateInfoforUser:WithReply:", nullptr, Q::PasscodeSync, "i", "De", ops::getLockSateInfoforUser},
    {18, "passcodeUnlockStartWithReply:", kDev, Q::Connection, "", "e", ops::passcodeUnlockStartWithReply},
    {19, "passcodeUnlockSuccessWithReply:", kDev, Q::Connection, "", "e", ops::passcodeUnlockSuccessWithReply},
    {20, "passcodeUnlockFailedWithReply:", kDev, Q::Connection, "", "e", ops::passcodeUnlockFailedWithReply},
    {21, "getDeviceLockState:needsExtended:withReply:", nullptr, Q::Connection, "ib", "ie", ops::getDeviceLockState},
    {22, "loadUserSession:withSecret:oldSize:reply:", kLVEntitlementSessionLoad, Q::UserSession,
     "Dfi", "De", ops::loadUserSession},
    {23, "unloadUserSession:reply:", kLVEntitlementSessionLoad, Q::UserSession, "D", "e", ops::unloadUserSession},
    {24, "createUserSession:withSecret:oldSize:withOpaqueData:reply:", kLVEntitlementSessionLoad,
     Q::UserSession, "Dfid", "De", ops::createUserSession},
    {25, "migrateUserSession:fromfilePath:withSecret:oldSize:withOpaqueData:reply:",
     kLVEntitlementSessionLoad, Q::UserSession, "Dsfid", "De", ops::migrateUserSession},
    {26, "removeUserSession:reply:", kLVEntitlementSessionDelete, Q::UserSession, "D", "e", ops::removeUserSession},
    {27, "listAllUserSessionIDsWithAReply:", kLVEntitlementSessionInfo, Q::Connection, "", "ae", ops::listAllUserSessionIDsWithAReply},
    {28, "retrieveUserSessionBlobwithReply:", kLVEntitlementSessionRetrieve, Q::UserSession, "",
     "de", ops::retrieveUserSessionBlobwithReply},
    {29, "deleteUserSessionBlobwithReply:", kLVEntitlementSessionRetrieve, Q::UserSession, "", "e", ops::deleteUserSessionBlobwithReply},
    {30, "switchToUserSession:withOpaqueData:reply:", kLVEntitlementSessionSwitch, Q::UserSession,
     "Dd", "e", ops::switchToUserSession},
    {31, "setUserSessionSecureBackupBlob:withReply:", kLVEntitlementSessionSecureBackup,
     Q::UserSession, "d", "e", ops::setUserSessionSecureBackupBlob},
    {32, "retrieveUserSessionSecureBackupBlobwithReply:", kLVEntitlementSessionSecureBackup,
     Q::UserSession, "", "de", ops::retrieveUserSessionSecureBackupBlobwithReply},
    {33, "deleteUserSessionSecureBlobwithReply:", kLVEntitlementSessionSecureBackup, Q::UserSession,
     "", "e", ops::deleteUserSessionSecureBlobwithReply},
    {34, "getUserSessionAttributes:reply:", kLVEntitlementSessionInfo, Q::UserSession, "D", "De", ops::getUserSessionAttributes},
    {35, "setUserSessionAttributes:reply:", kLVEntitlementSessionInfo, Q::UserSession, "D", "De", ops::setUserSessionAttributes},
    {36, "foregroundUserSessionAttributesWithReply:", nullptr, Q::UserSession, "", "De", ops::foregroundUserSessionAttributesWithReply},
    {37, "configureLoginUIWithUserSessionCount:reply:", kLVEntitlementSessionSigninPane,
     Q::UserSession, "i", "De", ops::configureLoginUIWithUserSessionCount},
    {38, "switchToLoginUIUserSessionWithReply:", kLVEntitlementSessionSigninPane, Q::Connection, "",
     "e", ops::switchToLoginUIUserSessionWithReply},
    {39, "addSyncServiceSource:toUserSession:withReply:", kSync, Q::UserSession, "si", "e", ops::addSyncServiceSource},
    {40, "removeSyncServiceSource:toUserSession:withReply:", kSync, Q::UserSession, "si", "e", ops::removeSyncServiceSource},
    {41, "startUserSyncBubble:withReply:", kSync, Q::UserSession, "i", "e", ops::startUserSyncBubble},
    {42, "stoptUserSyncBubble:withReply:", kSync, Q::UserSession, "i", "e", ops::stoptUserSyncBubble},
    {43, "QLVUserSessionSetInternalTest:withReply:", kSync, Q::UserSession, "b", "e", ops::QLVUserSessionSetInternalTest},
    {44, "currentSyncBubbleIDwithReply:", kSync, Q::UserSession, "", "ie", ops::currentSyncBubbleIDwithReply},
    {45, "listSyncServiceSourcesForUserSession:withReply:", kSync, Q::UserSession, "D", "ae", ops::listSyncServiceSourcesForUserSession},
    {46, "listSyncBubbleUserswithReply:", kSync, Q::UserSession, "", "ae", ops::listSyncBubbleUserswithReply},
    {47, "clearSyncBubbleUserswithReply:", kSync, Q::UserSession, "", "e", ops::clearSyncBubbleUserswithReply},
    {48, "limitNumberOfUserSessions:withReply:", kSync, Q::Connection, "i", "ie", ops::limitNumberOfUserSessions},
    {49, "switchBlockTasksInfoWithReply:", kSync, Q::UserSession, "", "ae", ops::switchBlockTasksInfoWithReply},
    {50, "userSessionLRUInfoWithReply:", kSync, Q::UserSession, "", "ae", ops::userSessionLRUInfoWithReply},
    {51, "mountUserSessionVolumeforID:withReply:", kSync, Q::UserSession, "i", "e", ops::mountUserSessionVolumeforID},
    {52, "unmountUserSessionVolumeforID:withReply:", kSync, Q::UserSession, "i", "e", ops::unmountUserSessionVolumeforID},
    {53, "userSessionDeviceConfigurationInfo:withReply:", kLVEntitlementSessionDeviceConfig,
     Q::UserSession, "i", "e", ops::userSessionDeviceConfigurationInfo},
    {54, "RunekeepEnrollWithSecret:secretSize:withReply:", kDev, Q::PasscodeAsync, "fi", "e", ops::RunekeepEnrollWithSecret},
    {55, "RunekeepUnlockWithSecret:secretSize:withReply:", kDev, Q::SecureElement, "fi", "ie", ops::RunekeepUnlockWithSecret},
    {56, "RunekeepDebugWithDebugMask:withReply:", kDev, Q::Connection, "i", "e", ops::RunekeepDebugWithDebugMask},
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
