#include "keybag/clients/RDConnectionPeer.h"

#include "keybag/front/LVLog.h"
#include "keybag/syncbubble/FRFrothd.h"
#include "keybag/userswitch/RDProtocols.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Peer.h"
#include "platform/tube/RemoteObjectProxy.h"

#include <climits>
#include <unistd.h>

namespace lockvaultd {

// What the logs show of the peer; empty when the process is already gone.
static std::string executableOf(pid_t pid) {
    char path[PATH_MAX];
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t length = ::readlink(link.c_str(), path, sizeof(path) - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

RDConnectionPeer::RDConnectionPeer(const std::shared_ptr<platform::tube::Connection>& connection)
    : connection_(connection), peer_(connection->peer()), pid_(connection->processIdentifier()),
      executablePath_(executableOf(pid_)) {}

platform::Value RDConnectionPeer::entitlementValue(const std::string& name) const {
    return peer_ ? peer_->copyEntitlementValue(name) : platform::Value();
}

void RDConnectionPeer::invoke(const char* selector, platform::Array arguments,
                              std::function<void()> reply) {
    auto connection = connection_.lock();
    if (!connection)
        return lockvaultd_log("RDClient", "Could not get proxy object for client connection: %@",
                              platform::Value("connection gone"));
    auto proxy = connection->remoteObjectProxyWithErrorHandler([](const platform::Error& error) {
        lockvaultd_log("RDClient", "Could not get proxy object for client connection: %@",
                       platform::Value(error.description()));
    });
    if (!reply)
        return proxy->invoke(selector, std::move(arguments));
    proxy->invoke(selector, std::move(arguments),
                  [reply = std::move(reply)](const platform::Array&) { reply(); });
}

void RDConnectionPeer::willSwitchToUser(const platform::Dictionary& record,
                                        std::function<void()> reply) {
    invoke(rdsel::kWillSwitchToUser, {platform::Value(record)}, std::move(reply));
}

void RDConnectionPeer::readyToSwitchToUser(const platform::Dictionary& record,
                                           std::function<void()> reply) {
    invoke(rdsel::kReadyToSwitchToUser, {platform::Value(record)}, std::move(reply));
}

void RDConnectionPeer::userSwitchTaskListDidUpdate() {
    invoke(rdsel::kUserSwitchTaskListDidUpdate, {}, {});
}

void RDConnectionPeer::bubbleDidPop() {
    invoke(rdsel::kBubbleDidPop, {}, {});
}

void RDConnectionPeer::bubbleShouldPop() {
    invoke(kFRBubbleShouldPopSelector, {}, {});
}

} // namespace lockvaultd
