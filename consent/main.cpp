/*
 * Starts the consent daemon and connects its parts. main claims the service name, enters the
 * sandbox, then builds the database and the objects that work on it, and only after that registers
 * the handlers for messages, maintenance and termination. A client message passes through
 * handleEvent to the dispatcher, which fills in the reply; access requests go on to
 * PRVAccessDecision through a hook. Most of these objects are created with new and never deleted,
 * because the callbacks hold plain pointers or references to them until the process ends.
 */
#include "consent/PRVAccessDecision.h"
#include "consent/PRVAccessRows.h"
#include "consent/PRVDSyncAccessChanges.h"
#include "consent/PRVDSyncController.h"
#include "consent/PRVDatabase.h"
#include "consent/PRVLifecycle.h"
#include "consent/PRVLog.h"
#include "consent/PRVPeerImageCache.h"
#include "consent/PRVRequestDispatcher.h"
#include "consent/PRVWorkspaceApplicationRegistry.h"
#include "consent/launch/PRVServiceDefinition.h"
#include "platform/cli/CommandLine.h"
#include "platform/codesign/VSTask.h"
#include "platform/daemon/Daemon.h"
#include "platform/dispatch/SignalSource.h"
#include "platform/dispatch/Signals.h"
#include "platform/extensionhost/GJHost.h"
#include "platform/extensionhost/GJManager.h"
#include "platform/notify/Notify.h"
#include "platform/sandbox/SandboxCheck.h"
#include "platform/sandbox/UserDirectory.h"
#include "platform/svcmgr/Activity.h"
#include "platform/svcmgr/EventStream.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Listener.h"
#include "platform/tube/Transaction.h"
#include "platform/workspace/RNApplicationWorkspace.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace grantd;

// How long a fatal database error lets the sync controller save its state before the abort.
static constexpr platform::Clock::Duration kFatalShutdownWait = std::chrono::seconds(5);
namespace sandbox = platform::sandbox;
namespace svcmgr = platform::svcmgr;

// Given to the database as its change callback. The notification carries a name and no details, so
// a listener learns that access changed but not for whom.
static void notify_access_changed() {
    uint32_t status = ::notify_post("com.velbin.prv.access.changed");
    if (status != 0)
        PRVLog().error("Failed to post com.velbin.prv.access.changed notification (%u)", status);
}

// Makes a task for this one question. When no task can be made for the token, the answer is an
// empty value, not an error.
static platform::Value entitlementOf(const platform::tube::AuditToken& token,
                                     const std::string& entitlement) {
    VSTaskRef task = VSTaskCreateWithAuditToken(token);
    if (!task)
        return {};
    return VSTaskCopyValueForEntitlement(task, entitlement, nullptr);
}

// Makes the task once and returns a reader that holds it, so several entitlements can be asked of
// the same task. A null reader means there was no task, and callers must test for it before
// calling.
static PRVEntitlementGates::EntitlementReader taskOf(const platform::tube::AuditToken& token) {
    VSTaskRef task = VSTaskCreateWithAuditToken(token);
    if (!task)
        return nullptr;
    return [task](const std::string& entitlement) {
        return VSTaskCopyValueForEntitlement(task, entitlement, nullptr);
    };
}

// Process-wide: what connected clients' images show, kept while they run them.
static const std::shared_ptr<PRVPeerImageCache>& peerImages() {
    // The pointer is never deleted, so no destructor runs at exit while another thread may still
    // be using the cache. The language makes the first initialisation safe between threads.
    static auto* cache =
        new std::shared_ptr<PRVPeerImageCache>(std::make_shared<PRVPeerImageCache>());
    return *cache;
}

// Like taskOf, but by way of the cache, which is given the means to make a reader. That lambda
// refers to the caller's token, so it may only be run during this call.
static PRVEntitlementGates::EntitlementReader keptTaskOf(const platform::tube::AuditToken& token) {
    return peerImages()->taskOf(token, [&] { return taskOf(token); });
}

static std::optional<platform::Dictionary> plugInInformation(pid_t pid) {
    return platform::extensionhost::GJManager::defaultManager().informationForPlugInWithPid(pid);
}

// The per-user temporary directory, then the sandbox; the process ends when either fails.
static void init_sandbox() {
    char path[1024] = {};
    // The order matters: the suffix has to be set before the path is asked for, and each step runs
    // only if the one before succeeded. A directory left by an earlier run is accepted through
    // EEXIST.
    bool made = sandbox::_set_user_dir_suffix("com.velbin.grantd") &&
                sandbox::confstr(sandbox::_CS_VELBIN_USER_TEMP_DIR, path, sizeof path) > 0 &&
                path[0] != '\0' && (::mkdir(path, 0700) == 0 || errno == EEXIST);
    if (!made) {
        PRVLog().error("failed to initialize temp directory (%d)", errno);
        std::exit(1);
    }
    char* error = nullptr;
    // Comes after the directory is made, because from here on the named profile governs what the
    // process may do.
    if (sandbox::sandbox_init("com.velbin.grantd", sandbox::SANDBOX_NAMED, &error) != 0) {
        PRVLog().error("sandbox_init: %{public}s", error ? error : "");
        sandbox::sandbox_free_error(error);
        std::exit(1);
    }
}

static void handleEvent(PRVRequestDispatcher& dispatcher,
                        const std::shared_ptr<platform::tube::Connection>& connection,
                        const platform::tube::Event& event) {
    if (event.isError()) {
        // An invalid connection is how a client's departure normally shows, so it is not logged.
        if (!event.isConnectionInvalid())
            PRVLog().error("client handler: %{public}s", event.description());
        return;
    }
    const auto& message = event.message();
    // Lives until the function returns, so it spans both the handling of the request and the
    // sending of its reply.
    PRVPeerImageCache::RequestScope request(*peerImages(), connection->peer());
    auto reply = message.createReply();
    if (!reply) {
        // A request sent without waiting has nowhere to be answered.
        PRVLog().error("Dropping request without reply context (pid %d)", message.senderPid());
        return;
    }
    // The reply body is filled in place and sent on the next line, so the dispatcher must have
    // finished with it when it returns.
    dispatcher.handle_client_message(message.body(), message.auditToken(), reply->body());
    connection->send(*reply);
}

static void checkInMaintenance(PRVLifecycle& lifecycle) {
    auto main = platform::dispatch::mainQueue();
    // Checks in under the name used in the service definition, which holds the interval and
    // priority. All three handlers run on the main queue, so they do not overlap one another.
    svcmgr::registerActivity(kPRVCleanupActivity, svcmgr::kActivityCheckIn, main,
                             [&lifecycle](svcmgr::Activity& activity) {
                                 lifecycle.handle_cleanup_activity(int64_t(activity.state()));
                             });
    svcmgr::setEventStreamHandler(kPRVDistributedEventStream, main,
                                  [&lifecycle](const platform::Dictionary& event) {
                                      lifecycle.handle_distributed_event(event);
                                  });
    svcmgr::setEventStreamHandler(kPRVNotifyEventStream, main,
                                  [&lifecycle](const platform::Dictionary& event) {
                                      lifecycle.handle_named_event(event);
                                  });
}

// SIGTERM was blocked at the start of main: an ignored signal would never reach the source,
// and a blocked one waits for it.
static void handleTermination(PRVLifecycle& lifecycle) {
    // Kept for the life of the process, like the language token.
    auto* source = new std::shared_ptr<platform::dispatch::SignalSource>(
        platform::dispatch::SignalSource::create(SIGTERM, platform::dispatch::mainQueue()));
    if (auto& signals = *source) {
        signals->setEventHandler([&lifecycle] {
            PRVLog().notice("Handling SIGTERM...");
            lifecycle.shutdown_when_clean();
        });
        signals->resume();
    }
    // Static because the registration writes the token through its address. This handler runs on a
    // global queue and the SIGTERM one on the main queue, so shutdown_when_clean can be called
    // from either.
    static int token = 0;
    ::notify_register_dispatch(kPRVLanguageChangedNotification, &token,
                               platform::dispatch::globalQueue(), [&lifecycle](int) {
                                   PRVLog().notice("Handling language change...");
                                   lifecycle.shutdown_when_clean();
                               });
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("grantd",
                                    "The consent daemon: who may use which protected service.",
                                    platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    // Done before the daemon and its queues exist, since a new thread inherits the signal mask of
    // the thread that creates it. A thread started earlier could still take SIGTERM with its
    // default action and end the process at once.
    platform::dispatch::blockSignal(SIGTERM);
    platform::daemon::Daemon d("grantd");
    d.claim({"com.velbin.grantd"}); // before the database is opened
    auto dbQueue = platform::dispatch::Queue::serial("com.velbin.prv.db_queue");
    if (!dbQueue)
        std::exit(1);
    init_sandbox();
    PRVLog().info("starting as: %s; UID: %d", "com.velbin.grantd", int(::geteuid()));
    // Process-wide and never released: handlers on other threads may run until the exit.
    auto* db = new PRVDatabase(PRVDatabase::copy_db_directory(), dbQueue, notify_access_changed);
    auto apps = std::make_shared<const PRVWorkspaceApplicationRegistry>(
        platform::workspace::RNApplicationWorkspace::defaultWorkspace());
    auto* rows = new PRVAccessRows(*db, apps, PRVProcessControl::platform());
    // Set before the shared controller is fetched below. The conflict callback looks the
    // controller up when it is called, so it needs no pointer now and does nothing if there is
    // none.
    PRVDSyncController::setAccessChanges(std::make_shared<PRVDSyncAccessChanges>(
        *db, *rows,
        [](const platform::Dictionary& attributes, uint32_t flags,
           platform::extensionhost::GJHost::FoundHandler found) {
            // The host's own discovery, over the installed apps.
            platform::extensionhost::GJHost::defaultHost().discoverPlugInsForAttributes(
                attributes, flags, std::move(found));
        },
        [](const std::string& service, const std::string& client, int clientType) {
            // A conflict: both sides drop the pair.
            if (auto* controller = PRVDSyncController::sharedSyncController())
                controller->syncAccessUpdateForServiceIdentifier(service, client, clientType, 1, 2);
        }));
    // May be null. The shutdown hook is then left out, and the null is passed on to the context
    // and the lifecycle.
    auto* sync = PRVDSyncController::sharedSyncController();
    if (sync)
        db->setWillShutdown([sync] { sync->willShutdown(); }, kFatalShutdownWait);
    // The dispatcher and the decision are both built on this one context, so they work with the
    // same database, rows and application registry.
    auto* context = new PRVOperationContext{*db,
                                            *rows,
                                            apps,
                                            PRVEntitlementGates(entitlementOf, keptTaskOf),
                                            {*db, apps, plugInInformation, peerImages()},
                                            sync};
    auto* dispatcher = new PRVRequestDispatcher(*context);
    auto* decision = new PRVAccessDecision(*context);
    // Set before messages are served, so that the first access request already finds it.
    dispatcher->setAccessRequestHook(
        [decision](const platform::Dictionary& request, const platform::tube::AuditToken& token,
                   platform::Dictionary& reply) {
            decision->do_PRVAccessRequest(request, nullptr, token, reply);
        });
    d.serveMessages("com.velbin.grantd",
                    [dispatcher](const std::shared_ptr<platform::tube::Connection>& connection,
                                 const platform::tube::Event& event) {
                        handleEvent(*dispatcher, connection, event);
                    });
    // Picks the last listener, the one serveMessages has just added, so this has to follow that
    // call directly.
    d.listeners().back()->setErrorHandler([](const std::string& description) {
        PRVLog().error("service handler: %{public}s", description);
    });
    // The exit itself is passed in as a callback, which leaves the lifecycle to decide when to end
    // the process.
    auto* lifecycle =
        new PRVLifecycle(*db, *rows, sync, [] { platform::daemon::Daemon::exitWhenClean(); });
    checkInMaintenance(*lifecycle);
    handleTermination(*lifecycle);
    return d.run();
}
