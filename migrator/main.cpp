// carryover: the data migrator service. svcmgr starts it on demand when a client connects;
// each request keeps it up until 10.5 s after it came and its work is over.
#include "migrator/KQMigratorProxy.h"
#include "migrator/KQMigratorProxyList.h"
#include "platform/daemon/Daemon.h"
#include "platform/migration/KQLog.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"

using carryover::KQMigratorProxyList;

static void handleEvent(const std::shared_ptr<platform::tube::Connection>& connection,
                        const platform::tube::Event& event) {
    auto& proxies = KQMigratorProxyList::shared();
    if (event.isError()) {
        // Invalidated or interrupted: either way the client is gone.
        proxies.remove(connection.get());
        return;
    }
    if (event.isMessage())
        proxies.proxyFor(connection)->handleMessage(event.message());
}

int main() {
    _KQLogFunc(7, "CarryOver service starting...");
    platform::daemon::Daemon daemon("carryover");
    daemon.serveMessages(carryover::kKQMigratorServiceName, handleEvent);
    return daemon.run();
}
