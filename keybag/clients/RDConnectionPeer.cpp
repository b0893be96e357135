#include "keybag/clients/RDConnectionPeer.h"

#include "keybag/front/LVLog.h"
#include "keybag/syncbubble/FRFrothd.h"
#include "keybag/userswitch/RDProtocols.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Peer.h"
#include "platform/tube/Proxy.h"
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

static void logFailedCall(const platform::Error& error) {
    lockvaultd_log("RDClient", "Could not get proxy object for client connection: %@",
                   platform::Value(error.description()));
}

static std::shared_ptr<platform::tube::Connection>
liveConnection(const std::weak_ptr<platform::tube::Connection>& weak) {
    auto connection = weak.lock();
    if (!connection)
        lockvaultd_log("RDClient", "Could not get proxy object for client connection: %@",
                       platform::Value("connection gone"));
    return connection;
}

// A call of the clients' protocol; `reply` (when given) runs once the client answered.
template <class E, class... A>
static void callClient(const std::weak_ptr<platform::tube::Connection>& weak,
                       std::function<void()> reply, const A&... arguments) {
    auto connection = liveConnection(weak);
    if (!connection)
        return;
    platform::tube::Proxy<RDClientProtocol> proxy(connection);
    if constexpr (E::hasReply)
        proxy.call<E>(arguments..., [reply = std::move(reply)] {
            if (reply)
                reply();
        }, logFailedCall);
    else
        proxy.call<E>(arguments..., logFailedCall);
}

void RDConnectionPeer::willSwitchToUser(const platform::Dictionary& record,
                                        std::function<void()> reply) {
    callClient<RDClientProtocol::WillSwitchToUser>(connection_, std::move(reply), record);
}

void RDConnectionPeer::readyToSwitchToUser(const platform::Dictionary& record,
                                           std::function<void()> reply) {
    callClient<RDClientProtocol::ReadyToSwitchToUser>(connection_, std::move(reply), record);
}

void RDConnectionPeer::userSwitchTaskListDidUpdate() {
    callClient<RDClientProtocol::UserSwitchTaskListDidUpdate>(connection_, {});
}

void RDConnectionPeer::bubbleDidPop() {
    callClient<RDClientProtocol::BubbleDidPop>(connection_, {});
}

// The sync-bubble daemon's own protocol.
void RDConnectionPeer::bubbleShouldPop() {
    lockvaultd_log("bubbleShouldPop", "IN bubbleShouldPop: RDClient");
    auto connection = liveConnection(connection_);
    if (!connection)
        return;
    platform::tube::Proxy<FRFrothdProtocol>(connection)
        .call<FRFrothdProtocol::BubbleShouldPop>(logFailedCall);
}

} // namespace lockvaultd
