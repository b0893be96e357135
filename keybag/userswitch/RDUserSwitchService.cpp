/*
 * Registers the user-switch service with the daemon's skeleton and prepares each connection the
 * skeleton hands over. RDServeUserSwitch installs a closure that runs acceptConnection, which
 * builds the client record, chooses the bubble or the ordinary set-up by entitlement, and adds the
 * handlers that remove the client when the connection ends. The one server is shared by all
 * connections.
 */
#include "keybag/userswitch/RDUserSwitchService.h"

#include "keybag/clients/RDConnectionPeer.h"
#include "keybag/front/LVLog.h"
#include "keybag/syncbubble/FRFrothd.h"
#include "keybag/syncbubble/FRLockvaultd.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "keybag/userswitch/RDProtocols.h"
#include "keybag/userswitch/RDServer.h"
#include "keybag/userswitch/RDServerService.h"
#include "platform/daemon/Daemon.h"
#include "platform/tube/Connection.h"

namespace lockvaultd {

namespace {

void setUpBubbleClient(RDServer& server, const LVSyncBubbleEnvironment& bubbles,
                       const std::shared_ptr<platform::tube::Connection>& connection,
                       const std::shared_ptr<RDClient>& client) {
    lockvaultd_log("RDTUBEListener", "FROTHD Client ARRIVED");
    lockvaultd_log("RDTUBEListener", "BUBBLE Client TUBE CONN SETUP");
    server.addBubbleClient(client);
    connection->setRemoteObjectInterface(FRFrothdInterface());
    std::weak_ptr<RDClient> weak = client;
    // FRLockvaultd gets a weak reference for its callback, so serving the bubble does not by
    // itself extend the client record's life.
    auto served = std::make_shared<FRLockvaultd>(bubbles, client->pid(), [weak] {
        if (auto bubble = weak.lock())
            RDServer::markBubbleStakeHolder(*bubble);
    });
    FRLockvaultd::service(served).exportOn(*connection);
}

void setUpOtherClient(const std::shared_ptr<RDServer>& server,
                      const std::shared_ptr<platform::tube::Connection>& connection,
                      const std::shared_ptr<RDClient>& client) {
    lockvaultd_log("RDTUBEListener", "OTHER Clients TUBE CONN SETUP");
    server->addClient(client);
    connection->setRemoteObjectInterface(RDClientInterface());
    // The service is built for this one client, so its calls reach the server with the right
    // record. exportOn covers the exported side, which leaves just the remote interface to be set
    // by hand.
    RDServerService(server, client).exportOn(*connection);
}

// The skeleton resumes the connection.
bool acceptConnection(const std::shared_ptr<RDServer>& server,
                      const LVSyncBubbleEnvironment& bubbles,
                      const std::shared_ptr<platform::tube::Connection>& connection) {
    auto client =
        RDClient::clientWithTUBEConnection(std::make_shared<RDConnectionPeer>(connection));
    if (client->hasEntitlement(kRDFrothdEntitlement))
        setUpBubbleClient(*server, bubbles, connection, client);
    else
        setUpOtherClient(server, connection, client);
    // Both handlers must be set before this function returns, because the connection is resumed
    // afterwards and may end at any time from then on.
    auto remove = [server, client] { server->removeClient(client); };
    connection->setInvalidationHandler(remove);
    connection->setInterruptionHandler(remove);
    return true;
}

} // namespace

void RDServeUserSwitch(platform::daemon::Daemon& daemon, std::shared_ptr<RDServer> server,
                       const LVSyncBubbleEnvironment& bubbles) {
    // The closure takes over the server pointer but stores just the address of bubbles, so the
    // environment is not copied and later changes to it are seen by new connections.
    daemon.serve(kRDServiceName,
                 [server = std::move(server), bubbles = &bubbles](
                     const std::shared_ptr<platform::tube::Connection>& connection) {
                     return acceptConnection(server, *bubbles, connection);
                 });
}

} // namespace lockvaultd
