#pragma once

#include <memory>

namespace platform::tube {
class Interface;
}

// The user-switch service's two protocols: what ordinary clients call on the server, and
// what the server calls on them. Selectors are the wire names.
namespace lockvaultd {

inline constexpr const char* kRDServiceName = "com.velbin.mobile.lockvaultd.UserManager.tube";

// Entitlements of the service's callers.
inline constexpr const char* kRDBubblePopEntitlement =
    "com.velbin.mobile.lockvaultd.UserManager.bubblepop";
inline constexpr const char* kRDSyncEntitlement = "com.velbin.mobile.lockvaultd.UserManager.sync";
inline constexpr const char* kRDSwitchEntitlement = "com.velbin.qlv.usersession.switch";
inline constexpr const char* kRDSigninpaneEntitlement = "com.velbin.qlv.usersession.signinpane";
inline constexpr const char* kRDFrothdEntitlement = "com.velbin.mobile.lockvaultd.frothd.sync";

// The server's protocol.
namespace rdsel {
inline constexpr const char* kRegisterUserSwitchStakeholder =
    "registerUserSwitchStakeholderForPID:completionHandler:";
inline constexpr const char* kRegisterCriticalStakeholder =
    "registerCriticalUserSwitchStakeholderForPID:completionHandler:";
inline constexpr const char* kRegisterBubblePopStakeholder =
    "registerBubblePopStakeholderForPID:completionHandler:";
inline constexpr const char* kRegisterSyncStakeholder =
    "registerUserSyncStakeholderForPID:bootstrapServiceName:completionHandler:";
inline constexpr const char* kUnregisterStakeholder =
    "unregisterStakeholderForPID:status:reason:completionHandler:";
inline constexpr const char* kSwitchToUser =
    "switchToUser:passcodeData:context:pid:completionHandler:";
inline constexpr const char* kSwitchToUserWithPreferences =
    "switchToUser:passcodeData:context:preferences:pid:completionHandler:";
inline constexpr const char* kSwitchToLoginUser = "switchToLoginUserWithPID:completionHandler:";
inline constexpr const char* kLoginComplete = "loginComplete";
inline constexpr const char* kTerminateSyncBubble = "terminateSyncBubbleForPID:completionHandler:";
inline constexpr const char* kResumeSyncBubble = "resumeSyncBubbleForPID:completionHandler:";
inline constexpr const char* kAddBlockingTask = "addUserSwitchBlockingTask:forPID:";
inline constexpr const char* kRemoveBlockingTask = "removeUserSwitchBlockingTask:forPID:";
inline constexpr const char* kAddBlockingTaskWithReply =
    "addUserSwitchBlockingTask:forPID:completionHandler:";
inline constexpr const char* kRemoveBlockingTaskWithReply =
    "removeUserSwitchBlockingTask:forPID:completionHandler:";
inline constexpr const char* kFetchBlockingTasks =
    "fetchUserSwitchBlockingTaskListWithCompletionHandler:";
inline constexpr const char* kAddSyncTask = "addUserSyncTask:forPID:";
inline constexpr const char* kRemoveSyncTask = "removeUserSyncTask:forPID:";
inline constexpr const char* kAddSyncTaskWithReply = "addUserSyncTask:forPID:completionHandler:";
inline constexpr const char* kRemoveSyncTaskWithReply =
    "removeUserSyncTask:forPID:completionHandler:";
inline constexpr const char* kSuspendUserQuota = "suspendUserQuotaForPID:completionHandler:";
inline constexpr const char* kReengageUserQuota = "reengageUserQuotaForPID:completionHandler:";

// The clients' protocol.
inline constexpr const char* kWillSwitchToUser = "willSwitchToUser:completionHandler:";
inline constexpr const char* kReadyToSwitchToUser = "readyToSwitchToUser:completionHandler:";
inline constexpr const char* kUserSwitchTaskListDidUpdate = "userSwitchTaskListDidUpdate";
inline constexpr const char* kUploadContent = "uploadContentWithCompletionHandler:";
inline constexpr const char* kBubbleDidPop = "bubbleDidPop";
} // namespace rdsel

std::shared_ptr<const platform::tube::Interface> RDServerInterface();
std::shared_ptr<const platform::tube::Interface> RDClientInterface();

} // namespace lockvaultd
