#include "keybag/userswitch/RDProtocols.h"

#include "platform/tube/Interface.h"

namespace lockvaultd {

namespace {

using platform::tube::ArgType;
using platform::tube::Interface;
using platform::tube::Method;
using platform::tube::nullable;

// Most calls answer an error or none.
Method errorReply(const char* selector, std::vector<platform::tube::Param> arguments) {
    return Method::withReply(selector, std::move(arguments), {nullable(ArgType::Error)});
}

std::vector<Method> serverMethods() {
    using namespace rdsel;
    const auto task = ArgType::Dictionary;
    const auto pid = ArgType::Integer;
    const auto data = nullable(ArgType::Data);
    return {
        errorReply(kRegisterUserSwitchStakeholder, {pid}),
        errorReply(kRegisterCriticalStakeholder, {pid}),
        errorReply(kRegisterBubblePopStakeholder, {pid}),
        errorReply(kRegisterSyncStakeholder, {pid, ArgType::String}),
        errorReply(kUnregisterStakeholder, {pid, ArgType::Integer, nullable(ArgType::String)}),
        errorReply(kSwitchToUser, {ArgType::Dictionary, data, data, pid}),
        errorReply(kSwitchToUserWithPreferences,
                   {ArgType::Dictionary, data, data, nullable(ArgType::Dictionary), pid}),
        errorReply(kSwitchToLoginUser, {pid}),
        Method::oneWay(kLoginComplete, {}),
        errorReply(kTerminateSyncBubble, {pid}),
        errorReply(kResumeSyncBubble, {pid}),
        Method::oneWay(kAddBlockingTask, {task, pid}),
        Method::oneWay(kRemoveBlockingTask, {task, pid}),
        errorReply(kAddBlockingTaskWithReply, {task, pid}),
        errorReply(kRemoveBlockingTaskWithReply, {task, pid}),
        Method::withReply(kFetchBlockingTasks, {}, {ArgType::Array}),
        Method::oneWay(kAddSyncTask, {task, pid}),
        Method::oneWay(kRemoveSyncTask, {task, pid}),
        errorReply(kAddSyncTaskWithReply, {task, pid}),
        errorReply(kRemoveSyncTaskWithReply, {task, pid}),
        errorReply(kSuspendUserQuota, {pid}),
        errorReply(kReengageUserQuota, {pid}),
    };
}

std::vector<Method> clientMethods() {
    using namespace rdsel;
    return {
        Method::withReply(kWillSwitchToUser, {ArgType::Dictionary}, {}),
        Method::withReply(kReadyToSwitchToUser, {ArgType::Dictionary}, {}),
        Method::oneWay(kUserSwitchTaskListDidUpdate, {}),
        Method::withReply(kUploadContent, {}, {}),
        Method::oneWay(kBubbleDidPop, {}),
    };
}

} // namespace

std::shared_ptr<const Interface> RDServerInterface() {
    static auto* shared =
        new std::shared_ptr<const Interface>(Interface::withProtocol("RDServer", serverMethods()));
    return *shared;
}

std::shared_ptr<const Interface> RDClientInterface() {
    static auto* shared =
        new std::shared_ptr<const Interface>(Interface::withProtocol("RDClient", clientMethods()));
    return *shared;
}

} // namespace lockvaultd
