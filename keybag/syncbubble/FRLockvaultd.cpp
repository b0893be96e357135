#include "keybag/syncbubble/FRLockvaultd.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVLog.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "platform/tube/ExportedObject.h"
#include "platform/tube/Interface.h"

#include <utility>

namespace lockvaultd {

namespace {

using platform::tube::ArgType;

void onSessionQueue(std::function<void()> work) {
    lv_queues().userSession->async(std::move(work));
}

int32_t intArg(const platform::Array& a, size_t i) {
    return int32_t(a[i].asInt());
}

uint32_t unsignedArg(const platform::Array& a, size_t i) {
    return uint32_t(a[i].asInt());
}

} // namespace

std::shared_ptr<const platform::tube::Interface> FRLockvaultdInterface() {
    using platform::tube::Interface;
    using platform::tube::Method;
    using platform::tube::nullable;
    static auto* shared = new std::shared_ptr<const Interface>(Interface::withProtocol(
        "FRLockvaultd",
        {Method::withReply(kFRFetchBootstrapServiceNamesSelector,
                           {ArgType::Integer, ArgType::Integer}, {nullable(ArgType::Array)}),
         Method::oneWay(kFRRemoveBootstrapServiceNameSelector,
                        {ArgType::String, ArgType::Integer, ArgType::Integer}),
         Method::oneWay(kFRStopBubbleSelector,
                        {ArgType::Integer, ArgType::Integer, ArgType::Integer})}));
    return *shared;
}

FRLockvaultd::FRLockvaultd(const LVSyncBubbleEnvironment& bubbles, pid_t peerPid,
                           std::function<void()> markBubbleStakeholder)
    : bubbles_(&bubbles), peerPid_(peerPid),
      markBubbleStakeholder_(std::move(markBubbleStakeholder)) {}

bool FRLockvaultd::isCaller(pid_t peer, int32_t pid) {
    if (pid == peer)
        return true;
    lockvaultd_log("FRLockvaultd", "pid %d is not the caller's (%d), ignored", pid, int(peer));
    return false;
}

void FRLockvaultd::fetchBootstrapServiceNameswithPID(
    int32_t pid, uint32_t uid, std::function<void(std::optional<platform::Array>)> completion) const {
    onSessionQueue([peer = peerPid_, mark = markBubbleStakeholder_, pid, uid,
                    completion = std::move(completion)] {
        if (!isCaller(peer, pid))
            return completion(std::nullopt);
        if (mark)
            mark();
        const char* name = "fetchBootstrapServiceNameswithPID";
        lockvaultd_log(name, "BUBBLE REQ bootstrap-service for uid:%d", int32_t(uid));
        auto list = copySyncBootstrapServicesForUID(int32_t(uid));
        lockvaultd_log(name, "BootstrapServiceList %@",
                       list ? platform::Value(*list) : platform::Value());
        completion(std::move(list));
    });
}

void FRLockvaultd::removeBootstrapServiceName(const std::string& service, int32_t pid,
                                              uint32_t uid) const {
    onSessionQueue([peer = peerPid_, mark = markBubbleStakeholder_, service, pid, uid] {
        if (!isCaller(peer, pid))
            return;
        if (mark)
            mark();
        lockvaultd_log("removeBootstrapServiceName", "Removing bootstrap-service from bubble");
        UnRegisterSyncServiceForUID(int32_t(uid), service);
    });
}

void FRLockvaultd::StopBubbleWithPID(int32_t pid, uint32_t uid, uint32_t status) const {
    onSessionQueue([bubbles = bubbles_, peer = peerPid_, pid, uid, status] {
        if (!isCaller(peer, pid))
            return;
        lockvaultd_log("StopBubbleWithPID", "UNLOADING SYNC BUBBLE (BUBBLE StopBubble)FOR uid %d:",
                       int32_t(uid));
        unload_syncdomain(*bubbles, int32_t(uid), 1);
        if (status == 1)
            AppendSyncBubbleSession(int32_t(uid));
        bubbles->broadcastBubbleDidPop();
        startAutoLoadSyncBubbleSessions(*bubbles);
    });
}

std::shared_ptr<platform::tube::ExportedObject>
FRLockvaultd::exportedObject(std::shared_ptr<const FRLockvaultd> served) {
    using platform::tube::ReplyCallback;
    using Handlers = std::map<std::string, platform::tube::ExportedObject::Handler>;
    Handlers handlers;
    handlers[kFRFetchBootstrapServiceNamesSelector] = [served](const platform::Array& a,
                                                               ReplyCallback reply) {
        served->fetchBootstrapServiceNameswithPID(
            intArg(a, 0), unsignedArg(a, 1), [reply](std::optional<platform::Array> list) {
                reply({list ? platform::Value(std::move(*list)) : platform::Value()});
            });
    };
    handlers[kFRRemoveBootstrapServiceNameSelector] = [served](const platform::Array& a,
                                                               ReplyCallback) {
        served->removeBootstrapServiceName(a[0].asString(), intArg(a, 1), unsignedArg(a, 2));
    };
    handlers[kFRStopBubbleSelector] = [served](const platform::Array& a, ReplyCallback) {
        served->StopBubbleWithPID(intArg(a, 0), unsignedArg(a, 1), unsignedArg(a, 2));
    };
    return std::make_shared<platform::tube::ExportedObject>(std::move(handlers));
}

} // namespace lockvaultd
