#include "workspace/WSService.h"

#include "installhelper/codesigning/ZECapabilitiesManager.h"
#include "platform/dispatch/Queue.h"
#include "platform/tube/Caller.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Row.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "workspace/WSInstaller.h"
#include "workspace/WSRegistry.h"

namespace workspaced {

using platform::Array;
using platform::Dictionary;
using platform::Value;
namespace tube = platform::tube;
namespace ws = platform::workspace;
using Proto = ws::WorkspaceDaemonProtocol;
using ClientProto = ws::WorkspaceClientProtocol;

namespace {

constexpr const char* kChanges = ws::kWorkspaceInstallEntitlement;

// Progress goes back on the caller's own connection, ahead of the reply.
WSRequest requestOf(const tube::Caller& caller, const std::string& name) {
    std::weak_ptr<tube::Connection> weak = caller.connection;
    return WSRequest{caller,
                     [weak, name](const Dictionary& progress) {
                         if (auto c = weak.lock())
                             tube::Proxy<ClientProto>(c).call<ClientProto::InstallProgress>(
                                 progress, name);
                     },
                     {}};
}

using InstallReply = tube::OnceReply<bool, tube::MaybeError>;
using CapabilitiesReply = tube::OnceReply<std::optional<Dictionary>, tube::MaybeError>;

void answer(InstallReply& reply, bool ok, const platform::Error& error) {
    reply(ok, ok ? tube::MaybeError() : tube::MaybeError(error));
}

// The installer's own check, as the platform's install daemon runs it for the framework.
void checkCapabilities(const Value& capabilities, const Value& options, CapabilitiesReply& reply) {
    platform::Error error;
    auto result =
        ZECapabilitiesManager::defaultManager().checkCapabilities(capabilities, options, &error);
    tube::MaybeError failure = result ? tube::MaybeError() : tube::MaybeError(error);
    reply(std::move(result), std::move(failure));
}

} // namespace

tube::Service WSMakeService(WSRegistry& registry, WSInstaller& installer,
                            std::shared_ptr<platform::dispatch::Queue> installQueue) {
    WSRegistry* r = &registry;
    WSInstaller* in = &installer;
    // The connection's worker runs the row itself when the registry is idle: no hand-off.
    const auto lookups = tube::RunOn::wait(registry.queue());
    tube::RunOn installs(std::move(installQueue));
    return tube::service<Proto>(
        tube::row<Proto::Install>(kChanges, installs,
                                  [in](const tube::Caller& caller, std::optional<std::string> item,
                                       Value options, std::string name, InstallReply reply) {
                                      platform::Error error;
                                      bool ok = in->install(requestOf(caller, name), item, options,
                                                            &error);
                                      answer(reply, ok, error);
                                  }),
        tube::row<Proto::Uninstall>(kChanges, installs,
                                    [in](const tube::Caller& caller, std::optional<std::string> id,
                                         Value options, std::string name, InstallReply reply) {
                                        platform::Error error;
                                        bool ok = in->uninstall(requestOf(caller, name), id,
                                                                options, &error);
                                        answer(reply, ok, error);
                                    }),
        tube::row<Proto::Record>(nullptr, lookups,
                                 [r](const tube::Caller&, std::string id, bool placeholder,
                                     tube::OnceReply<std::optional<Dictionary>> reply) {
                                     reply(r->record(id, placeholder));
                                 }),
        tube::row<Proto::RecordUnlessUnchanged>(
            nullptr, lookups,
            [r](const tube::Caller&, std::string id, bool placeholder, std::string since,
                tube::OnceReply<bool, std::optional<Dictionary>, std::string> reply) {
                std::string now = r->changeStamp();
                if (!since.empty() && since == now)
                    return reply(true, std::nullopt, std::move(now));
                reply(false, r->record(id, placeholder), std::move(now));
            }),
        tube::row<Proto::RecordForCompanion>(nullptr, lookups,
                                             [r](const tube::Caller&, std::string id,
                                                 tube::OnceReply<std::optional<Dictionary>> reply) {
                                                 reply(r->recordForCompanion(id));
                                             }),
        tube::row<Proto::PlugInRecord>(
            nullptr, lookups,
            [r](const tube::Caller&, std::string id,
                tube::OnceReply<std::optional<Dictionary>, std::optional<Dictionary>> reply) {
                auto [app, plugin] = r->plugInRecord(id);
                reply(std::move(app), std::move(plugin));
            }),
        tube::row<Proto::PlugInRecordHolding>(
            nullptr, lookups,
            [r](const tube::Caller&, std::string path,
                tube::OnceReply<std::optional<Dictionary>, std::optional<Dictionary>> reply) {
                auto [app, plugin] = r->plugInRecordHolding(path);
                reply(std::move(app), std::move(plugin));
            }),
        tube::row<Proto::Records>(nullptr, lookups,
                                  [r](const tube::Caller&, int64_t type,
                                      tube::OnceReply<Array> reply) { reply(r->records(type)); }),
        tube::row<Proto::Knowledge>(
            nullptr, lookups,
            [r](const tube::Caller&, tube::OnceReply<platform::Uuid, uint64_t> reply) {
                reply(r->knowledgeUUID(), r->sequenceNumber());
            }),
        tube::row<Proto::Observe>(nullptr, lookups,
                                  [r](const tube::Caller& caller, tube::OnceReply<> reply) {
                                      r->observe(caller.connection);
                                      reply();
                                  }),
        tube::row<Proto::StopObserving>(nullptr, lookups,
                                        [r](const tube::Caller& caller, tube::OnceReply<> reply) {
                                            r->stopObserving(caller.connection);
                                            reply();
                                        }),
        tube::row<Proto::Progress>(kChanges, lookups,
                                   [r](const tube::Caller&, std::string id, int64_t phase,
                                       tube::OnceReply<std::optional<Dictionary>> reply) {
                                       reply(r->progress(id, phase));
                                   }),
        tube::row<Proto::SetProgress>(
            kChanges, lookups,
            [r](const tube::Caller&, Dictionary state, std::string id,
                tube::OnceReply<bool> reply) { reply(r->setProgress(id, state)); }),
        tube::row<Proto::PhaseFinished>(
            kChanges, lookups,
            [r](const tube::Caller&, std::string id, int64_t phase, tube::OnceReply<bool> reply) {
                reply(r->phaseFinished(id, phase));
            }),
        tube::row<Proto::OpenURL>(nullptr, lookups,
                                  [r](const tube::Caller&, std::string url, Value options,
                                      tube::OnceReply<bool, tube::MaybeError> reply) {
                                      platform::Error error;
                                      const bool kept = r->recordOpenedURL(url, options, &error);
                                      reply(kept,
                                            kept ? tube::MaybeError() : tube::MaybeError(error));
                                  }),
        tube::row<Proto::CheckCapabilities>(
            nullptr, lookups,
            [](const tube::Caller&, Value capabilities, Value options, CapabilitiesReply reply) {
                checkCapabilities(capabilities, options, reply);
            }),
        tube::row<Proto::Rebuild>(kChanges, lookups,
                                  [r](const tube::Caller&, tube::OnceReply<platform::Uuid> reply) {
                                      reply(r->rebuild());
                                  }));
}

} // namespace workspaced
