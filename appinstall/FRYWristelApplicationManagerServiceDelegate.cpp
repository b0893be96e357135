#include "appinstall/FRYWristelApplicationManagerServiceDelegate.h"

#include "appinstall/FRYWristelApplicationManagerClient.h"
#include "appinstall/FRYWristelSyncConnection.h"
#include "platform/tube/Connection.h"

namespace appinstall {

bool FRYWristelApplicationManagerServiceDelegate::listener_shouldAcceptNewConnection(
    const std::shared_ptr<platform::tube::Connection>& connection) const {
    // The connection holds the client through its exported object; the client holds it weakly.
    auto client = std::make_shared<FRYWristelApplicationManagerClient>(
        connection, [] { return FRYWristelSyncConnection::sharedSyncConnection(); });
    client->service().exportOn(*connection);
    connection->setInterruptionHandler([] {});
    connection->setInvalidationHandler([] {});
    return true;
}

} // namespace appinstall
