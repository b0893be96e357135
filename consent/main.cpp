#include "consent/PRVDatabase.h"
#include "consent/PRVLog.h"
#include "consent/PRVRequestDispatcher.h"
#include "platform/codesign/VSTask.h"
#include "platform/daemon/Daemon.h"
#include "platform/notify/Notify.h"
#include "platform/tube/Connection.h"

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
    static PRVDatabase db(PRVDatabase::copy_db_directory(), dbQueue, notify_access_changed);
    static PRVRequestDispatcher dispatcher(db, entitlementOf);
    d.serveMessages("com.velbin.grantd",
                    [](const std::shared_ptr<platform::tube::Connection>& connection,
                       const platform::tube::Event& event) {
                        handleEvent(dispatcher, connection, event);
                    });
    return d.run();
}
