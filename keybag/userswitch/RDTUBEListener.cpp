/*
 * Opens the user-switch service's listener and ties each arriving connection to the server. start
 * creates the listener, installs the delegate and resumes it; after that shouldAcceptNewConnection
 * builds a client record around the connection, picks the interfaces by entitlement, installs the
 * removal handlers and resumes the connection last. The server and the bubble environment are
 * shared by all connections, while the client record links one connection to its entry in the
 * server.
 */
#include "keybag/userswitch/RDTUBEListener.h"

#include "keybag/clients/RDConnectionPeer.h"
#include "keybag/front/LVLog.h"
#include "keybag/syncbubble/FRFrothd.h"
#include "keybag/syncbubble/FRLockvaultd.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "keybag/userswitch/RDProtocols.h"
#include "keybag/userswitch/RDServer.h"
#include "keybag/userswitch/RDServerExportedObject.h"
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
    connection->setExportedInterface(FRLockvaultdInterface());
    std::weak_ptr<RDClient> weak = client;
    // The callback holds the client weakly, so the exported object does not itself keep the record
    // alive; once the record is gone, nothing is marked.
    auto served = std::make_shared<FRLockvaultd>(bubbles, client->pid(), [weak] {
        if (auto bubble = weak.lock())
            RDServer::markBubbleStakeHolder(*bubble);
    });
    connection->setExportedObject(FRLockvaultd::exportedObject(served));
}

void setUpOtherClient(const std::shared_ptr<RDServer>& server,
                      const std::shared_ptr<platform::tube::Connection>& connection,
                      const std::shared_ptr<RDClient>& client) {
    lockvaultd_log("RDTUBEListener", "OTHER Clients TUBE CONN SETUP");
    server->addClient(client);
    connection->setRemoteObjectInterface(RDClientInterface());
    connection->setExportedInterface(RDServerInterface());
    connection->setExportedObject(RDServerExportedObject(server, client));
}

} // namespace

std::shared_ptr<RDTUBEListener> RDTUBEListener::start(std::shared_ptr<RDServer> server,
                                                      const LVSyncBubbleEnvironment& bubbles) {
    auto made = platform::tube::Listener::create(kRDServiceName);
    if (!made.ok()) {
        lockvaultd_log("RDTUBEListener", "cannot serve %s: %s", kRDServiceName,
                       made.error().description());
        return nullptr;
    }
    auto listener = std::make_shared<RDTUBEListener>(std::move(server), bubbles);
    listener->tubeListener_ = *made;
    // The delegate must be in place before resume, or a connection could arrive with nobody to set
    // it up.
    listener->tubeListener_->setDelegate(listener);
    listener->tubeListener_->resume();
    return listener;
}

RDTUBEListener::RDTUBEListener(std::shared_ptr<RDServer> server,
                               const LVSyncBubbleEnvironment& bubbles)
    : server_(std::move(server)), bubbles_(&bubbles) {}

bool RDTUBEListener::shouldAcceptNewConnection(
    platform::tube::Listener&, const std::shared_ptr<platform::tube::Connection>& connection) {
    auto client =
        RDClient::clientWithTUBEConnection(std::make_shared<RDConnectionPeer>(connection));
    if (client->hasEntitlement(kRDFrothdEntitlement))
        setUpBubbleClient(*server_, *bubbles_, connection, client);
    else
        setUpOtherClient(server_, connection, client);
    // Invalidation and interruption share this closure, so either one takes the client out of the
    // server. It captures the server and the client, not the listener, and so does not depend on
    // the listener's lifetime.
    auto remove = [server = server_, client] { server->removeClient(client); };
    connection->setInvalidationHandler(remove);
    connection->setInterruptionHandler(remove);
    // Resumed only after the interfaces, the exported object and both handlers are set, so no
    // message or early end meets a half-configured connection.
    connection->resume();
    return true;
}

} // namespace lockvaultd
