// workspaced: the application registry. Started on demand by the service manager, as the
// superuser; it keeps its store under the install daemon's home.
#include "platform/cli/CommandLine.h"
#include "platform/containerclient/ContainerManagerClient.h"
#include "platform/daemon/Daemon.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Protocol.h"
#include "platform/tube/Service.h"
#include "platform/tube/Transaction.h"
#include "platform/workspace/CoordinationProtocol.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "workspace/WSContainerClient.h"
#include "workspace/WSCoordinationService.h"
#include "workspace/WSCoordinators.h"
#include "workspace/WSInstaller.h"
#include "workspace/WSQueues.h"
#include "workspace/WSRegistry.h"
#include "workspace/WSService.h"

#include <string>

namespace ws = platform::workspace;

static std::string storePath() {
    return platform::DevicePath(std::string(ws::kWorkspaceStoreDirectory) + "/" +
                                ws::kWorkspaceStoreName);
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("workspaced", "The application registry.",
                                    platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("workspaced");
    // Before the registry is loaded and an install left half done is recovered.
    daemon.claim({ws::kWorkspaceServiceName, ws::kCoordinationServiceName});
    // The installer library's container look-ups (the identifier conflicts) must see the
    // data containers the registry makes, which are the mobile user's.
    platform::containerclient::setDataContainerUserId(workspaced::WSContainerClient::kMobileUser);
    static auto* registry = new workspaced::WSRegistry(
        platform::dispatch::Queue::serial(workspaced::kWSRegistryQueue), storePath());
    registry->queue()->sync([] { registry->load(); });
    static auto* installer = new workspaced::WSInstaller(*registry);
    static auto* coordinators = new workspaced::WSCoordinators(*registry);
    const auto installQueue = platform::dispatch::Queue::serial(workspaced::kWSInstallQueue);
    installQueue->sync([] { installer->recoverAtStart(); });
    static auto* service =
        new platform::tube::Service(workspaced::WSMakeService(*registry, *installer, installQueue));
    static auto* coordination = new platform::tube::Service(
        workspaced::WSMakeCoordinationService(*registry, *coordinators, *installer, installQueue));
    daemon.serve(
        ws::kWorkspaceServiceName, [](const std::shared_ptr<platform::tube::Connection>& c) {
            c->setRemoteObjectInterface(platform::tube::interfaceOf<ws::WorkspaceClientProtocol>());
            service->exportOn(*c);
            std::weak_ptr<platform::tube::Connection> ended = c;
            c->setInvalidationHandler([ended] {
                registry->queue()->async([ended] {
                    if (auto held = ended.lock())
                        registry->stopObserving(held);
                });
            });
            return true;
        });
    daemon.serve(ws::kCoordinationServiceName,
                 [](const std::shared_ptr<platform::tube::Connection>& c) {
                     c->setRemoteObjectInterface(
                         platform::tube::interfaceOf<ws::CoordinationClientProtocol>());
                     coordination->exportOn(*c);
                     return true;
                 });
    return daemon.run();
}
