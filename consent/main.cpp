#include "consent/PRVAccessRows.h"
#include "consent/PRVDSyncController.h"
#include "consent/PRVDatabase.h"
#include "consent/PRVLog.h"
#include "consent/PRVRequestDispatcher.h"
#include "consent/PRVWorkspaceApplicationRegistry.h"
#include "platform/codesign/VSTask.h"
#include "platform/daemon/Daemon.h"
#include "platform/extensionhost/GJManager.h"
#include "platform/notify/Notify.h"
#include "platform/tube/Connection.h"
#include "platform/workspace/RNApplicationWorkspace.h"

#include <cstdlib>
#include <unistd.h>

using namespace grantd;

static void notify_access_changed() {
    uint32_t status = ::notify_post("com.velbin.prv.access.changed");
    if (status != 0)
        PRVLog().error("Failed to post com.velbin.prv.access.changed notification (%u)", status);
}

static platform::Value entitlementOf(const platform::tube::AuditToken& token,
                                     const std::string& entitlement) {
    VSTaskRef task = VSTaskCreateWithAuditToken(token);
    if (!task)
        return {};
    return VSTaskCopyValueForEntitlement(task, entitlement, nullptr);
}

static std::optional<platform::Dictionary> plugInInformation(pid_t pid) {
    return platform::extensionhost::GJManager::defaultManager().informationForPlugInWithPid(pid);
}

static void handleEvent(PRVRequestDispatcher& dispatcher,
                        const std::shared_ptr<platform::tube::Connection>& connection,
                        const platform::tube::Event& event) {
    if (event.isError()) {
        if (!event.isConnectionInvalid())
            PRVLog().error("client handler: %{public}s", event.description());
        return;
    }
    const auto& message = event.message();
    auto reply = message.createReply();
    if (!reply) {
        // A request sent without waiting has nowhere to be answered.
        PRVLog().error("Dropping request without reply context (pid %d)", message.senderPid());
        return;
    }
    dispatcher.handle_client_message(message.body(), message.auditToken(), reply->body());
    connection->send(*reply);
}

int main() {
    platform::daemon::Daemon d("grantd");
    auto dbQueue = platform::dispatch::Queue::serial("com.velbin.prv.db_queue");
    if (!dbQueue)
        std::exit(1);
    PRVLog().info("starting as: %s; UID: %d", "com.velbin.grantd", int(::geteuid()));
    auto* sync = PRVDSyncController::sharedSyncController();
    static PRVDatabase db(PRVDatabase::copy_db_directory(), dbQueue, notify_access_changed);
    static auto apps = std::make_shared<const PRVWorkspaceApplicationRegistry>(
        platform::workspace::RNApplicationWorkspace::defaultWorkspace());
    static PRVAccessRows rows(db, apps, PRVProcessControl::platform());
    static PRVOperationContext context{
        db, rows, apps, PRVEntitlementGates(entitlementOf), {db, apps, plugInInformation}, sync};
    static PRVRequestDispatcher dispatcher(context);
    d.serveMessages("com.velbin.grantd",
                    [](const std::shared_ptr<platform::tube::Connection>& connection,
                       const platform::tube::Event& event) {
                        handleEvent(dispatcher, connection, event);
                    });
    return d.run();
}
