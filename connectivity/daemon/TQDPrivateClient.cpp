#include "connectivity/daemon/TQDPrivateClient.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "connectivity/daemon/TQDPeerIdentity.h"
#include "platform/dispatch/Queue.h"
#include "platform/tetherlink/TQTUBEProtocols.h"
#include "platform/tube/Proxy.h"

namespace connectivity {

using platform::tetherlink::TQTUBEPrivateManagerClientProtocol;

TQDPrivateClient::TQDPrivateClient(std::shared_ptr<platform::tube::Connection> connection)
    : connection_(std::move(connection)) {}

TQDPrivateClient::~TQDPrivateClient() {
    if (connection_)
        connection_->cancel();
}

void TQDPrivateClient::resume(std::function<void()> invalidated) {
    connection_->setRemoteObjectInterface(platform::tube::interfaceOf<TQTUBEPrivateManagerClientProtocol>());
    auto ended = [invalidated] { platform::dispatch::mainQueue()->async(invalidated); };
    connection_->setInterruptionHandler([weak = std::weak_ptr(connection_)] {
        if (auto c = weak.lock())
            c->cancel();
    });
    connection_->setInvalidationHandler(ended);
    connection_->setEventHandler([](const platform::tube::Event&) {});
    connection_->resume();
}

void TQDPrivateClient::isExtensionPrivileged(const std::string& bundleID, PrivilegedHandler completion) {
    auto done = std::make_shared<PrivilegedHandler>(std::move(completion));
    platform::tube::Proxy<TQTUBEPrivateManagerClientProtocol>(connection_)
        .call<TQTUBEPrivateManagerClientProtocol::IsPrivileged>(
            bundleID,
            [done](bool privileged, platform::tube::MaybeError error) {
                platform::dispatch::mainQueue()->async([done, privileged, error] { (*done)(privileged, error); });
            },
            [done](const platform::Error& error) {
                platform::dispatch::mainQueue()->async([done, error] { (*done)(false, error); });
            });
}

void TQDPrivateClient::handlePingForExtensionBundleID(const std::string& bundleID) {
    platform::tube::Proxy<TQTUBEPrivateManagerClientProtocol>(connection_)
        .call<TQTUBEPrivateManagerClientProtocol::Ping>(
            bundleID, [](const platform::Error& error) { daemonLog().error("%{public}@", error.description()); });
}

std::string TQDPrivateClient::description() const {
    return "<TQDPrivateClient: " + connectionDescription(*connection_) + ">";
}

} // namespace connectivity
