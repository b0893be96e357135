#include "connectivity/daemon/TQDPrivateClient.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "connectivity/daemon/TQDPeerIdentity.h"
#include "connectivity/monitor/TQDQueue.h"
#include "platform/dispatch/Queue.h"
#include "platform/log/Format.h"
#include "platform/tetherlink/TQTUBEProtocols.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Row.h"
#include "platform/tube/Service.h"

#include <cerrno>

namespace connectivity {

using platform::tetherlink::TQTUBEPrivateManagerClientProtocol;

TQDPrivateClient::TQDPrivateClient(std::shared_ptr<platform::tube::Connection> connection)
    : connection_(std::move(connection)) {}

TQDPrivateClient::~TQDPrivateClient() {
    if (connection_)
        connection_->cancel();
}

void TQDPrivateClient::resume(std::function<void()> invalidated) {
    exportDaemonInterface();
    connection_->setRemoteObjectInterface(platform::tube::interfaceOf<TQTUBEPrivateManagerClientProtocol>());
    auto ended = [invalidated] { tqdQueue()->async(invalidated); };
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
                tqdQueue()->async([done, privileged, error] { (*done)(privileged, error); });
            },
            [done](const platform::Error& error) {
                tqdQueue()->async([done, error] { (*done)(false, error); });
            });
}

void TQDPrivateClient::exportDaemonInterface() {
    using platform::tetherlink::TQTUBEPrivateManagerDaemonProtocol;
    using Daemon = TQTUBEPrivateManagerDaemonProtocol;
    using platform::tube::RunOn;
    auto handler = fakePayloadHandler_;
    std::weak_ptr<platform::tube::Connection> weakConnection = connection_;
    platform::tube::service<Daemon>(
        platform::tube::row<Daemon::FakeIncomingPayload>(
            nullptr, RunOn::connection(),
            [handler, weakConnection](const platform::tube::Caller&, std::string subService, std::string type,
                                      std::optional<platform::Data> clientData, std::optional<std::string> resource,
                                      std::optional<std::string> token, auto reply) {
                auto shared = std::make_shared<decltype(reply)>(std::move(reply));
                auto connection = weakConnection.lock();
                if (!handler || !connection)
                    return (*shared)(platform::Error::posix(ECANCELED));
                handler(subService, type, clientData, resource, token, connection->processIdentifier(),
                        [shared](const std::optional<platform::Error>& error) { (*shared)(error); });
            }),
        platform::tube::row<Daemon::Reconnect>(nullptr, RunOn::connection(), [](const platform::tube::Caller&) {
            daemonLog().notice("private client reconnected");
        }))
        .exportOn(*connection_);
}

void TQDPrivateClient::handlePingForExtensionBundleID(const std::string& bundleID) {
    platform::tube::Proxy<TQTUBEPrivateManagerClientProtocol>(connection_)
        .call<TQTUBEPrivateManagerClientProtocol::Ping>(
            bundleID, [](const platform::Error& error) { daemonLog().error("%{public}@", error.description()); });
}

void TQDPrivateClient::handleTwinstartComplicationsStarted(ErrorHandler completion) {
    auto done = std::make_shared<ErrorHandler>(std::move(completion));
    platform::tube::Proxy<TQTUBEPrivateManagerClientProtocol>(connection_)
        .call<TQTUBEPrivateManagerClientProtocol::TwinstartStarted>(
            [done](platform::tube::MaybeError error) {
                tqdQueue()->async([done, error] { (*done)(error); });
            },
            [](const platform::Error& error) { daemonLog().error("%{public}@", error.description()); });
}

std::string TQDPrivateClient::description() const {
    return platform::log::format(
        "<TQDPrivateClient: %p, connection: %@>", static_cast<const void*>(this),
        connection_ ? connectionDescription(*connection_) : std::string("(null)"));
}

} // namespace connectivity
