#include "keybag/syncbubble/FRLockvaultd.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVLog.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "platform/tube/Interface.h"

#include <utility>

namespace lockvaultd {

namespace {

void onSessionQueue(std::function<void()> work) {
    lv_queues().userSession->async(std::move(work));
}

} // namespace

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

platform::tube::Service FRLockvaultd::service(std::shared_ptr<const FRLockvaultd> served) {
    namespace tube = platform::tube;
    using P = FRLockvaultdProtocol;
    using ListReply = tube::OnceReply<std::optional<platform::Array>>;
    return tube::service<P>(
        tube::row<P::FetchBootstrapServiceNames>(
            nullptr, tube::onConnectionQueue(),
            [served](const tube::Caller&, int32_t pid, uint32_t uid, ListReply reply) {
                auto once = std::make_shared<ListReply>(std::move(reply));
                served->fetchBootstrapServiceNameswithPID(
                    pid, uid, [once](std::optional<platform::Array> list) {
                        (*once)(std::move(list));
                    });
            }),
        tube::row<P::RemoveBootstrapServiceName>(
            nullptr, tube::onConnectionQueue(),
            [served](const tube::Caller&, const std::string& name, int32_t pid, uint32_t uid) {
                served->removeBootstrapServiceName(name, pid, uid);
            }),
        tube::row<P::StopBubble>(nullptr, tube::onConnectionQueue(),
                                 [served](const tube::Caller&, int32_t pid, uint32_t uid,
                                          uint32_t status) {
                                     served->StopBubbleWithPID(pid, uid, status);
                                 }));
}

} // namespace lockvaultd
