#include "keybag/service/LVTUBEService.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVLog.h"
#include "keybag/service/LVOperations.h"
#include "keybag/service/LVTUBERow.h"
#include "platform/daemon/Daemon.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Denial.h"

#include <cerrno>
#include <memory>
#include <string>

namespace lockvaultd {

namespace {

using P = LVTUBEProtocol;
using Q = LVTUBEQueue;

constexpr const char* kDev = kLVEntitlementDevice;
constexpr const char* kBak = kLVEntitlementBackup;
constexpr const char* kStash = kLVEntitlementStash;
constexpr const char* kLoad = kLVEntitlementSessionLoad;
constexpr const char* kInfo = kLVEntitlementSessionInfo;
constexpr const char* kRetrieve = kLVEntitlementSessionRetrieve;
constexpr const char* kSecure = kLVEntitlementSessionSecureBackup;
constexpr const char* kPane = kLVEntitlementSessionSigninPane;
constexpr const char* kSync = kLVEntitlementSessionSyncTest;

// A caller without the row's entitlement: EPERM in the error slot, and the user-session
// operations log it between their start and end.
void denied(const platform::tube::Caller&, const platform::tube::Denial& denial) {
    const bool logs = lv_tube_logs_start_and_end(denial.selector());
    const std::string name(lv_tube_operation_name(denial.selector()));
    if (logs) {
        lockvaultd_log(name.c_str(), "Start");
        lockvaultd_log(name.c_str(), "Entitlement failure");
        lockvaultd_log(name.c_str(), "End");
    }
    denial.answer(platform::Error(platform::kPOSIXErrorDomain, EPERM));
}

} // namespace

platform::tube::RunOn lv_tube_run_on(LVTUBEQueue kind) {
    using platform::tube::RunOn;
    const LVQueues& queues = lv_queues();
    switch (kind) {
    case Q::PasscodeSync:
        return RunOn::wait(queues.passcode);
    case Q::PasscodeAsync:
        return RunOn(queues.passcode);
    case Q::Database:
        return RunOn::wait(queues.database);
    case Q::UserSession:
        return RunOn::wait(queues.userSession);
    case Q::SecureElement:
        return RunOn::wait(queues.secureElement);
    case Q::Connection:
        break;
    }
    return RunOn::connection();
}

// Operations 18-20 and 54-56 are gated like the other passcode operations: an unentitled
// process must not drive the lockout model or the secure element.
platform::tube::Service lv_tube_service(const LVEnvironment& env) {
    const LVEnvironment* e = &env;
    auto on = lv_tube_run_on;
    // clang-format off
    platform::tube::Service service = platform::tube::service<P>(
        lv_tube_row<P::ChangeSystemSecret>(e, kDev, on(Q::PasscodeSync), ops::changeSystemSecretfromOldSecret),
        lv_tube_row<P::GetPasscodeBlob>(e, kDev, on(Q::PasscodeSync), ops::getPasscodeBlobWithReply),
        lv_tube_row<P::ChangeSystemSecretWithEscrow>(e, kDev, on(Q::PasscodeSync), ops::changeSystemSecretWithEscrow),
        lv_tube_row<P::ChangeClassKeysGeneration>(e, kDev, on(Q::PasscodeSync), ops::changeClassKeysGenerationWithSecret),
        lv_tube_row<P::RegisterBackupBag>(e, kBak, on(Q::PasscodeSync), ops::registerBackupBag),
        lv_tube_row<P::GetBackupBlob>(e, kBak, on(Q::PasscodeSync), ops::getBackupBlobreply),
        lv_tube_row<P::GetBackupKey>(e, kBak, on(Q::Database), ops::getBackupkeyForInodeOrCryptoID),
        lv_tube_row<P::StartBackupSession>(e, kBak, on(Q::Database), ops::startBackupSessionwithReply),
        lv_tube_row<P::StopBackupSession>(e, kBak, on(Q::Database), ops::stopBackupSessionwithReply),
        // Its work moves on to the secure-element queue itself.
        lv_tube_row<P::StashCreate>(e, kStash, on(Q::PasscodeSync), ops::stashCreatewithSecret),
        lv_tube_row<P::StashCommit>(e, kStash, on(Q::PasscodeSync), ops::stashCommitwithReply),
        lv_tube_row<P::StashVerify>(e, kStash, on(Q::PasscodeSync), ops::stashVerifywithReply),
        lv_tube_row<P::StashLoad>(e, kStash, on(Q::Connection), ops::stashLoadwithReply),
        lv_tube_row<P::StashDestroy>(e, kStash, on(Q::PasscodeSync), ops::stashDestroywithReply),
        lv_tube_row<P::IsKeyRollingInProgress>(e, nullptr, on(Q::PasscodeSync), ops::isKeyRollingInProgresswithreply),
        lv_tube_row<P::Migration>(e, nullptr, on(Q::Connection), ops::migrationWithReply),
        lv_tube_row<P::GetLockStateInfo>(e, nullptr, on(Q::PasscodeSync), ops::getLockSateInfoforUser),
        lv_tube_row<P::PasscodeUnlockStart>(e, kDev, on(Q::Connection), ops::passcodeUnlockStartWithReply),
        lv_tube_row<P::PasscodeUnlockSuccess>(e, kDev, on(Q::Connection), ops::passcodeUnlockSuccessWithReply),
        lv_tube_row<P::PasscodeUnlockFailed>(e, kDev, on(Q::Connection), ops::passcodeUnlockFailedWithReply),
        lv_tube_row<P::GetDeviceLockState>(e, nullptr, on(Q::Connection), ops::getDeviceLockState),
        lv_tube_row<P::LoadUserSession>(e, kLoad, on(Q::UserSession), ops::loadUserSession),
        lv_tube_row<P::UnloadUserSession>(e, kLoad, on(Q::UserSession), ops::unloadUserSession),
        lv_tube_row<P::CreateUserSession>(e, kLoad, on(Q::UserSession), ops::createUserSession),
        lv_tube_row<P::MigrateUserSession>(e, kLoad, on(Q::UserSession), ops::migrateUserSession),
        lv_tube_row<P::RemoveUserSession>(e, kLVEntitlementSessionDelete, on(Q::UserSession), ops::removeUserSession),
        lv_tube_row<P::ListAllUserSessionIDs>(e, kInfo, on(Q::Connection), ops::listAllUserSessionIDsWithAReply),
        lv_tube_row<P::RetrieveUserSessionBlob>(e, kRetrieve, on(Q::UserSession), ops::retrieveUserSessionBlobwithReply),
        lv_tube_row<P::DeleteUserSessionBlob>(e, kRetrieve, on(Q::UserSession), ops::deleteUserSessionBlobwithReply),
        lv_tube_row<P::SwitchToUserSession>(e, kLVEntitlementSessionSwitch, on(Q::UserSession), ops::switchToUserSession),
        lv_tube_row<P::SetUserSessionSecureBackupBlob>(e, kSecure, on(Q::UserSession), ops::setUserSessionSecureBackupBlob),
        lv_tube_row<P::RetrieveUserSessionSecureBackupBlob>(e, kSecure, on(Q::UserSession), ops::retrieveUserSessionSecureBackupBlobwithReply),
        lv_tube_row<P::DeleteUserSessionSecureBlob>(e, kSecure, on(Q::UserSession), ops::deleteUserSessionSecureBlobwithReply),
        lv_tube_row<P::GetUserSessionAttributes>(e, kInfo, on(Q::UserSession), ops::getUserSessionAttributes),
        lv_tube_row<P::SetUserSessionAttributes>(e, kInfo, on(Q::UserSession), ops::setUserSessionAttributes),
        lv_tube_row<P::ForegroundUserSessionAttributes>(e, nullptr, on(Q::UserSession), ops::foregroundUserSessionAttributesWithReply),
        lv_tube_row<P::ConfigureLoginUI>(e, kPane, on(Q::UserSession), ops::configureLoginUIWithUserSessionCount),
        lv_tube_row<P::SwitchToLoginUI>(e, kPane, on(Q::Connection), ops::switchToLoginUIUserSessionWithReply),
        lv_tube_row<P::AddSyncServiceSource>(e, kSync, on(Q::UserSession), ops::addSyncServiceSource),
        lv_tube_row<P::RemoveSyncServiceSource>(e, kSync, on(Q::UserSession), ops::removeSyncServiceSource),
        lv_tube_row<P::StartUserSyncBubble>(e, kSync, on(Q::UserSession), ops::startUserSyncBubble),
        lv_tube_row<P::StopUserSyncBubble>(e, kSync, on(Q::UserSession), ops::stoptUserSyncBubble),
        lv_tube_row<P::SetInternalTest>(e, kSync, on(Q::UserSession), ops::QLVUserSessionSetInternalTest),
        lv_tube_row<P::CurrentSyncBubbleID>(e, kSync, on(Q::UserSession), ops::currentSyncBubbleIDwithReply),
        lv_tube_row<P::ListSyncServiceSources>(e, kSync, on(Q::UserSession), ops::listSyncServiceSourcesForUserSession),
        lv_tube_row<P::ListSyncBubbleUsers>(e, kSync, on(Q::UserSession), ops::listSyncBubbleUserswithReply),
        lv_tube_row<P::ClearSyncBubbleUsers>(e, kSync, on(Q::UserSession), ops::clearSyncBubbleUserswithReply),
        lv_tube_row<P::LimitNumberOfUserSessions>(e, kSync, on(Q::Connection), ops::limitNumberOfUserSessions),
        lv_tube_row<P::SwitchBlockTasksInfo>(e, kSync, on(Q::UserSession), ops::switchBlockTasksInfoWithReply),
        lv_tube_row<P::UserSessionLRUInfo>(e, kSync, on(Q::UserSession), ops::userSessionLRUInfoWithReply),
        lv_tube_row<P::MountUserSessionVolume>(e, kSync, on(Q::UserSession), ops::mountUserSessionVolumeforID),
        lv_tube_row<P::UnmountUserSessionVolume>(e, kSync, on(Q::UserSession), ops::unmountUserSessionVolumeforID),
        lv_tube_row<P::UserSessionDeviceConfiguration>(e, kLVEntitlementSessionDeviceConfig, on(Q::UserSession), ops::userSessionDeviceConfigurationInfo),
        lv_tube_row<P::RunekeepEnroll>(e, kDev, on(Q::PasscodeAsync), ops::RunekeepEnrollWithSecret),
        lv_tube_row<P::RunekeepUnlock>(e, kDev, on(Q::SecureElement), ops::RunekeepUnlockWithSecret),
        lv_tube_row<P::RunekeepDebug>(e, kDev, on(Q::Connection), ops::RunekeepDebugWithDebugMask));
    // clang-format on
    service.onDenied(denied);
    return service;
}

void lv_serve_keybag(platform::daemon::Daemon& daemon, const LVEnvironment& env) {
    auto service = std::make_shared<platform::tube::Service>(lv_tube_service(env));
    daemon.serve(kLVTUBEServiceName,
                 [service](const std::shared_ptr<platform::tube::Connection>& connection) {
                     service->exportOn(*connection);
                     return true;
                 });
}

} // namespace lockvaultd
