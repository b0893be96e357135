#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::tube {
class Interface;
}

// The user-switch service's two protocols, declared once for the daemon and its clients: what
// ordinary clients call on the server, and what the server calls on them. Selectors are the
// wire names.
namespace lockvaultd {

inline constexpr const char* kRDServiceName = "com.velbin.mobile.lockvaultd.UserManager.tube";

// Entitlements of the service's callers.
inline constexpr const char* kRDBubblePopEntitlement =
    "com.velbin.mobile.lockvaultd.UserManager.bubblepop";
inline constexpr const char* kRDSyncEntitlement = "com.velbin.mobile.lockvaultd.UserManager.sync";
inline constexpr const char* kRDSwitchEntitlement = "com.velbin.qlv.usersession.switch";
inline constexpr const char* kRDSigninpaneEntitlement = "com.velbin.qlv.usersession.signinpane";
inline constexpr const char* kRDFrothdEntitlement = "com.velbin.mobile.lockvaultd.frothd.sync";

namespace rdtypes {
using Pid = int32_t;
using Task = platform::Dictionary;
using Data = std::optional<platform::Data>;
using ErrorAnswer = platform::tube::Returns<platform::tube::MaybeError>;
template <platform::tube::Selector S, class... A>
using Call = platform::tube::Endpoint<S, platform::tube::Args<A...>, ErrorAnswer>;
template <platform::tube::Selector S, class... A>
using Tell = platform::tube::Endpoint<S, platform::tube::Args<A...>, platform::tube::OneWay>;
} // namespace rdtypes

struct RDServerProtocol {
    static constexpr std::string_view name = "RDServer";
    using Pid = rdtypes::Pid;
    using Task = rdtypes::Task;
    using Data = rdtypes::Data;

    using RegisterUserSwitchStakeholder =
        rdtypes::Call<"registerUserSwitchStakeholderForPID:completionHandler:", Pid>;
    using RegisterCriticalStakeholder =
        rdtypes::Call<"registerCriticalUserSwitchStakeholderForPID:completionHandler:", Pid>;
    using RegisterBubblePopStakeholder =
        rdtypes::Call<"registerBubblePopStakeholderForPID:completionHandler:", Pid>;
    using RegisterSyncStakeholder =
        rdtypes::Call<"registerUserSyncStakeholderForPID:bootstrapServiceName:completionHandler:",
                      Pid, std::string>;
    using UnregisterStakeholder =
        rdtypes::Call<"unregisterStakeholderForPID:status:reason:completionHandler:", Pid,
                      uint32_t, std::optional<std::string>>;
    using SwitchToUser = rdtypes::Call<"switchToUser:passcodeData:context:pid:completionHandler:",
                                       platform::Dictionary, Data, Data, Pid>;
    using SwitchToUserWithPreferences =
        rdtypes::Call<"switchToUser:passcodeData:context:preferences:pid:completionHandler:",
                      platform::Dictionary, Data, Data, std::optional<platform::Dictionary>, Pid>;
    using SwitchToLoginUser = rdtypes::Call<"switchToLoginUserWithPID:completionHandler:", Pid>;
    using LoginComplete = rdtypes::Tell<"loginComplete">;
    using TerminateSyncBubble = rdtypes::Call<"terminateSyncBubbleForPID:completionHandler:", Pid>;
    using ResumeSyncBubble = rdtypes::Call<"resumeSyncBubbleForPID:completionHandler:", Pid>;
    using AddBlockingTask = rdtypes::Tell<"addUserSwitchBlockingTask:forPID:", Task, Pid>;
    using RemoveBlockingTask = rdtypes::Tell<"removeUserSwitchBlockingTask:forPID:", Task, Pid>;
    using AddBlockingTaskWithReply =
        rdtypes::Call<"addUserSwitchBlockingTask:forPID:completionHandler:", Task, Pid>;
    using RemoveBlockingTaskWithReply =
        rdtypes::Call<"removeUserSwitchBlockingTask:forPID:completionHandler:", Task, Pid>;
    using FetchBlockingTasks =
        platform::tube::Endpoint<"fetchUserSwitchBlockingTaskListWithCompletionHandler:",
                                 platform::tube::Args<>, platform::tube::Returns<platform::Array>>;
    using AddSyncTask = rdtypes::Tell<"addUserSyncTask:forPID:", Task, Pid>;
    using RemoveSyncTask = rdtypes::Tell<"removeUserSyncTask:forPID:", Task, Pid>;
    using AddSyncTaskWithReply =
        rdtypes::Call<"addUserSyncTask:forPID:completionHandler:", Task, Pid>;
    using RemoveSyncTaskWithReply =
        rdtypes::Call<"removeUserSyncTask:forPID:completionHandler:", Task, Pid>;
    using SuspendUserQuota = rdtypes::Call<"suspendUserQuotaForPID:completionHandler:", Pid>;
    using ReengageUserQuota = rdtypes::Call<"reengageUserQuotaForPID:completionHandler:", Pid>;

    using endpoints = platform::tube::Endpoints<
        RegisterUserSwitchStakeholder, RegisterCriticalStakeholder, RegisterBubblePopStakeholder,
        RegisterSyncStakeholder, UnregisterStakeholder, SwitchToUser, SwitchToUserWithPreferences,
        SwitchToLoginUser, LoginComplete, TerminateSyncBubble, ResumeSyncBubble, AddBlockingTask,
        RemoveBlockingTask, AddBlockingTaskWithReply, RemoveBlockingTaskWithReply,
        FetchBlockingTasks, AddSyncTask, RemoveSyncTask, AddSyncTaskWithReply,
        RemoveSyncTaskWithReply, SuspendUserQuota, ReengageUserQuota>;
};

struct RDClientProtocol {
    static constexpr std::string_view name = "RDClient";
    using Done = platform::tube::Returns<>;

    using WillSwitchToUser = platform::tube::Endpoint<"willSwitchToUser:completionHandler:",
                                                      platform::tube::Args<platform::Dictionary>,
                                                      Done>;
    using ReadyToSwitchToUser =
        platform::tube::Endpoint<"readyToSwitchToUser:completionHandler:",
                                 platform::tube::Args<platform::Dictionary>, Done>;
    using UserSwitchTaskListDidUpdate = rdtypes::Tell<"userSwitchTaskListDidUpdate">;
    using UploadContent = platform::tube::Endpoint<"uploadContentWithCompletionHandler:",
                                                   platform::tube::Args<>, Done>;
    using BubbleDidPop = rdtypes::Tell<"bubbleDidPop">;

    using endpoints = platform::tube::Endpoints<WillSwitchToUser, ReadyToSwitchToUser,
                                                UserSwitchTaskListDidUpdate, UploadContent,
                                                BubbleDidPop>;
};

// The selectors by name, for callers that speak the wire directly (test clients, tubectl).
namespace rdsel {
template <class E> inline constexpr const char* of = E::selector.data();
using S = RDServerProtocol;
using C = RDClientProtocol;
inline constexpr const char* kRegisterUserSwitchStakeholder = of<S::RegisterUserSwitchStakeholder>;
inline constexpr const char* kRegisterCriticalStakeholder = of<S::RegisterCriticalStakeholder>;
inline constexpr const char* kRegisterBubblePopStakeholder = of<S::RegisterBubblePopStakeholder>;
inline constexpr const char* kRegisterSyncStakeholder = of<S::RegisterSyncStakeholder>;
inline constexpr const char* kUnregisterStakeholder = of<S::UnregisterStakeholder>;
inline constexpr const char* kSwitchToUser = of<S::SwitchToUser>;
inline constexpr const char* kSwitchToUserWithPreferences = of<S::SwitchToUserWithPreferences>;
inline constexpr const char* kSwitchToLoginUser = of<S::SwitchToLoginUser>;
inline constexpr const char* kLoginComplete = of<S::LoginComplete>;
inline constexpr const char* kTerminateSyncBubble = of<S::TerminateSyncBubble>;
inline constexpr const char* kResumeSyncBubble = of<S::ResumeSyncBubble>;
inline constexpr const char* kAddBlockingTask = of<S::AddBlockingTask>;
inline constexpr const char* kRemoveBlockingTask = of<S::RemoveBlockingTask>;
inline constexpr const char* kAddBlockingTaskWithReply = of<S::AddBlockingTaskWithReply>;
inline constexpr const char* kRemoveBlockingTaskWithReply = of<S::RemoveBlockingTaskWithReply>;
inline constexpr const char* kFetchBlockingTasks = of<S::FetchBlockingTasks>;
inline constexpr const char* kAddSyncTask = of<S::AddSyncTask>;
inline constexpr const char* kRemoveSyncTask = of<S::RemoveSyncTask>;
inline constexpr const char* kAddSyncTaskWithReply = of<S::AddSyncTaskWithReply>;
inline constexpr const char* kRemoveSyncTaskWithReply = of<S::RemoveSyncTaskWithReply>;
inline constexpr const char* kSuspendUserQuota = of<S::SuspendUserQuota>;
inline constexpr const char* kReengageUserQuota = of<S::ReengageUserQuota>;
inline constexpr const char* kWillSwitchToUser = of<C::WillSwitchToUser>;
inline constexpr const char* kReadyToSwitchToUser = of<C::ReadyToSwitchToUser>;
inline constexpr const char* kUserSwitchTaskListDidUpdate = of<C::UserSwitchTaskListDidUpdate>;
inline constexpr const char* kUploadContent = of<C::UploadContent>;
inline constexpr const char* kBubbleDidPop = of<C::BubbleDidPop>;
} // namespace rdsel

inline std::shared_ptr<const platform::tube::Interface> RDServerInterface() {
    return platform::tube::interfaceOf<RDServerProtocol>();
}
inline std::shared_ptr<const platform::tube::Interface> RDClientInterface() {
    return platform::tube::interfaceOf<RDClientProtocol>();
}

} // namespace lockvaultd
