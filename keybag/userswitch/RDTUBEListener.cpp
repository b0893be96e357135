#include "keybag/userswitch/RDTUBEListener.h"

#include "keybag/clients/RDConnectionPeer.h"
#include "keybag/front/LVHooks.h"
#include "keybag/front/LVLog.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "keybag/syncbubble/FRFrothd.h"
#include "keybag/syncbubble/FRLockvaultd.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "keybag/userswitch/RDProtocols.h"
#include "keybag/userswitch/RDServer.h"
#include "keybag/userswitch/RDServerExportedObject.h"
#include "platform/tube/Connection.h"

namespace lockvaultd {

std::shared_ptr<RDTUBEListener> RDTUBEListener::sharedListener() {
    static auto* shared = new std::shared_ptr<RDTUBEListener>([] {
        auto made = platform::tube::Listener::create(kRDServiceName);
        if (!made.ok()) {
            lockvaultd_log("RDTUBEListener", "cannot serve %s: %s", kRDServiceName,
                           made.error().description());
            return std::shared_ptr<RDTUBEListener>();
        }
        auto listener = std::make_shared<RDTUBEListener>();
        listener->tubeListener_ = *made;
        listener->tubeListener_->setDelegate(listener);
        return listener;
    }());
    return *shared;
}

void RDTUBEListener::startListening() {
    tubeListener_->resume();
}

static void setUpBubbleClient(const std::shared_ptr<platform::tube::Connection>& connection,
                              const std::shared_ptr<RDClient>& client) {
    lockvaultd_log("RDTUBEListener", "FROTHD Client ARRIVED");
    lockvaultd_log("RDTUBEListener", "BUBBLE Client TUBE CONN SETUP");
    RDServer::sharedServer()->addBubbleClient(client);
    connection->setRemoteObjectInterface(FRFrothdInterface());
    connection->setExportedInterface(FRLockvaultdInterface());
    std::weak_ptr<RDClient> weak = client;
    auto served = std::make_shared<FRLockvaultd>(client->pid(), [weak] {
        if (auto bubble = weak.lock())
            RDServer::markBubbleStakeHolder(*bubble);
    });
    connection->setExportedObject(FRLockvaultd::exportedObject(served));
}

static void setUpOtherClient(const std::shared_ptr<platform::tube::Connection>& connection,
                             const std::shared_ptr<RDClient>& client) {
    lockvaultd_log("RDTUBEListener", "OTHER Clients TUBE CONN SETUP");
    RDServer::sharedServer()->addClient(client);
    connection->setRemoteObjectInterface(RDClientInterface());
    connection->setExportedInterface(RDServerInterface());
    connection->setExportedObject(RDServerExportedObject(RDServer::sharedServer(), client));
}

bool RDTUBEListener::shouldAcceptNewConnection(
    platform::tube::Listener&, const std::shared_ptr<platform::tube::Connection>& connection) {
    auto client =
        RDClient::clientWithTUBEConnection(std::make_shared<RDConnectionPeer>(connection));
    if (client->hasEntitlement(kRDFrothdEntitlement))
        setUpBubbleClient(connection, client);
    else
        setUpOtherClient(connection, client);
    auto remove = [client] { RDServer::sharedServer()->removeClient(client); };
    connection->setInvalidationHandler(remove);
    connection->setInterruptionHandler(remove);
    connection->resume();
    return true;
}

void RDInstallServerHooks() {
    lv_set_switch_to_user_handler(
        [](const LVSessionRecord& record) { RDServer::sharedServer()->switchToUser(record); });
    LVSyncBubbleHooks hooks = lv_sync_bubble_hooks();
    hooks.anyBubblePopClients = [] { return RDServer::sharedServer()->anyBubblePopClients(); };
    hooks.inLogoutProcess = [] { return RDServer::sharedServer()->inLogoutProcess(); };
    hooks.broadcastBubbleDidPop = [] { RDServer::sharedServer()->broadcastBubbleDidPop(); };
    lv_set_sync_bubble_hooks(hooks);
}

void startUserSwitchServiceListener() {
    RDInstallServerHooks();
    if (auto listener = RDTUBEListener::sharedListener())
        listener->startListening();
}

} // namespace lockvaultd
