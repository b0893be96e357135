#include "workspace/WSCoordinationService.h"

#include "platform/dispatch/Queue.h"
#include "platform/tube/Caller.h"
#include "platform/tube/Row.h"
#include "platform/workspace/CoordinationProtocol.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "workspace/WSCoordinators.h"
#include "workspace/WSInstaller.h"
#include "workspace/WSRegistry.h"

namespace workspaced {

using platform::Array;
using platform::Dictionary;
using platform::Error;
using platform::Value;
namespace tube = platform::tube;
namespace ws = platform::workspace;
using Proto = ws::CoordinationDaemonProtocol;

namespace {

// Coordinators change what gets installed: the registry's callers only.
constexpr const char* kEntitlement = ws::kWorkspaceInstallEntitlement;

tube::MaybeError maybe(bool ok, const Error& error) {
    return ok ? tube::MaybeError() : tube::MaybeError(error);
}

// On the install queue: the asset's tree installed, then the coordinator ended either way.
bool fulfill(WSRegistry& registry, WSCoordinators& coordinators, WSInstaller& installer,
             const tube::Caller& caller, const std::string& id, const std::string& path, Error* error) {
    bool awaits = false;
    bool systemApp = false;
    registry.queue()->sync([&] {
        awaits = coordinators.awaitsAsset(id, error);
        systemApp = awaits && coordinators.installsSystemApp(id);
    });
    if (!awaits)
        return false;
    const bool ok = installer.install(WSRequest{caller, {}, systemApp ? id : std::string()}, path,
                                      Value(), error);
    registry.queue()->sync([&] {
        if (ok)
            coordinators.complete(id);
        else
            coordinators.cancel(id, *error);
    });
    return ok;
}

} // namespace

tube::Service WSMakeCoordinationService(WSRegistry& registry, WSCoordinators& coordinators,
                                        WSInstaller& installer,
                                        std::shared_ptr<platform::dispatch::Queue> installQueue) {
    WSRegistry* r = &registry;
    WSCoordinators* c = &coordinators;
    WSInstaller* in = &installer;
    tube::RunOn state(registry.queue());
    tube::RunOn installs(std::move(installQueue));
    return tube::service<Proto>(
        tube::row<Proto::Enumerate>(kEntitlement, state,
                                    [c](const tube::Caller&, tube::OnceReply<Array> reply) { reply(c->all()); }),
        tube::row<Proto::Coordinator>(
            kEntitlement, state,
            [c](const tube::Caller&, std::string id, uint64_t client, bool create,
                tube::OnceReply<std::optional<Dictionary>, bool, tube::MaybeError> reply) {
                bool created = false;
                Error error;
                auto found = c->coordinator(id, client, create, &created, &error);
                reply(found, created, maybe(bool(found), error));
            }),
        tube::row<Proto::SetPart>(
            kEntitlement, state,
            [c](const tube::Caller&, std::string part, Value value, std::string id,
                tube::OnceReply<std::optional<Dictionary>, tube::MaybeError> reply) {
                Error error;
                auto updated = c->setPart(part, value, id, &error);
                reply(updated, maybe(bool(updated), error));
            }),
        tube::row<Proto::Cancel>(kEntitlement, state,
                                 [c](const tube::Caller&, std::string id, tube::MaybeError reason,
                                     tube::OnceReply<bool> reply) {
                                     reply(c->cancel(id, reason.value_or(Error::withDescription(
                                                             "OWAppInstallCoordinatorErrorDomain", 0,
                                                             "Cancelled"))));
                                 }),
        tube::row<Proto::Observe>(kEntitlement, state,
                                  [c](const tube::Caller& caller, std::string id, tube::OnceReply<bool> reply) {
                                      reply(c->observe(id, caller.connection));
                                  }),
        tube::row<Proto::Fulfill>(kEntitlement, installs,
                                  [r, c, in](const tube::Caller& caller, std::string id, std::string path,
                                             tube::OnceReply<bool, tube::MaybeError> reply) {
                                      Error error;
                                      const bool ok = fulfill(*r, *c, *in, caller, id, path, &error);
                                      reply(ok, maybe(ok, error));
                                  }));
}

} // namespace workspaced
