/*
 * Runs the library service of the daemon: it accepts entitled connections, ties each request to
 * the client that sent it and hands the work to the writer, the import manager or one of the
 * queues. Requests enter on the caller's connection queue; work that may wait moves on to another
 * queue with the client and the reply captured. mapsMutex_ guards the clients, libraries and
 * validated paths, lockStateMutex_ the lock's fields, and lockMutex_ keeps locking and unlocking
 * apart. An object comes from create, then start registers the handlers and opens the listener
 * last.
 */
#include "songlibrary/Daemon/service/SVDSongvaultService.h"

#include "platform/app/WUApplication.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/daemon/Daemon.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/JXBlockOperation.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SignalSource.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hearthcast/HZHearthcast.h"
#include "platform/log/Format.h"
#include "platform/medialib/SVLog.h"
#include "platform/mediaservices/JTRTUBETransaction.h"
#include "platform/mediaservices/JTRWeakLink.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/notify/Notify.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Row.h"
#include "songlibrary/Daemon/diagnostics/SVDDatabaseFileDiagnostic.h"
#include "songlibrary/Daemon/diagnostics/SVDMutableDiagnostic.h"
#include "songlibrary/Daemon/purge/SVDHoardpurgeController.h"
#include "songlibrary/Daemon/recovery/SVDDatabaseRecoveryOperation.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/service/SVDConnectionValidity.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "songlibrary/Daemon/service/SVWriterError.h"
#include "songlibrary/Daemon/validation/SVDValidateDatabaseOperation.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace songvaultd {

using platform::Error;
using platform::log::format;
using platform::mediaservices::JTRTUBETransaction;
namespace medialib = platform::medialib;
namespace tube = platform::tube;
namespace W = SVWriterWords;
using P = SVSongvaultServiceProtocol;

namespace {

const platform::log::Logger& serviceLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryGeneral);
}

tube::MaybeError failureOf(bool ok, const Error& error) {
    return ok ? tube::MaybeError() : tube::MaybeError(error);
}

// lstat looks at the name itself: a link counts as there even when its target is gone.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A reply that many completion blocks may hold; the first call answers.
SVDSongvaultService::ValidationCompletion sharedReply(SVDSongvaultService::SuccessReply reply) {
    // Completions are copied into operation blocks while a reply is moved from hand to hand; the
    // shared pointer lets the copies lead to the one reply.
    auto shared = std::make_shared<SVDSongvaultService::SuccessReply>(std::move(reply));
    return [shared](bool ok, const tube::MaybeError& error) { (*shared)(ok, error); };
}

} // namespace

// Construction takes two steps because the writer's delegate is set from a shared pointer to the
// service, and none exists until the constructor has returned.
std::shared_ptr<SVDSongvaultService> SVDSongvaultService::create(SVDEnvironment environment) {
    auto service =
        std::shared_ptr<SVDSongvaultService>(new SVDSongvaultService(std::move(environment)));
    service->writer_->setDelegate(service);
    return service;
}

// Members are initialised in the order the class declares them, so environment_ must come before
// the members that read it and importManager_ before idleTimer_, whose lambdas copy it. Those
// lambdas hold the import manager and not the service, so the timer does not keep the service
// alive.
SVDSongvaultService::SVDSongvaultService(SVDEnvironment environment)
    : environment_(std::move(environment)), mediaLibraryPath_(environment_.mediaRoot),
      writer_(std::make_unique<SVDSongvaultWriter>(environment_.timerQueue)),
      importManager_(SVDDatabaseImportManager::create()),
      idleTimer_(
          environment_.timerQueue,
          [imports = importManager_] {
              // A queue left suspended with nothing on the list (its client went away) is
              // resumed too, or later imports would wait in it for good.
              return SVDIdleImportState{imports->operationsCount() > 0,
                                        imports->suspendedOperationsCount() > 0 ||
                                            imports->isQueueSuspended()};
          },
          [imports = importManager_] { imports->resumeSuspendedImportOperations(); }),
      begins_(environment_.queues.beginTransaction) {}

SVDSongvaultService::~SVDSongvaultService() {
    tearDownRegistrations();
}

// Call it on a service owned by a shared pointer: the handlers registered here take
// weak_from_this(), which is empty otherwise, and would then do nothing. Without a daemon in the
// environment it registers nothing and opens no listener, as setUpTUBEListener makes the same
// test.
void SVDSongvaultService::start() {
    JTRTUBETransaction("Keep-alive for SongvaultService initialization")
        .endTransactionOnDate(platform::Clock::wallNow() + std::chrono::seconds(2));
    {
        // Emptied before the listener can accept anyone.
        std::lock_guard<std::mutex> lock(mapsMutex_);
        clients_.clear();
    }
    if (environment_.daemon) {
        registerForLanguageChangeNotifications();
        registerForHearthcastCacheNotifications();
        setupSignalHandler();
        setupNotifyEventHandlers();
        setupActivityHandlers();
        setupHoardpurgeController();
    }
    setUpTUBEListener();
}

void SVDSongvaultService::registerForLanguageChangeNotifications() {
    // Two sources report a change, the process's locale notification and the system-wide one. Both
    // run the same block; if both arrive, two exits are queued on the validation queue. The blocks
    // hold the service weakly, so a late notification finds nothing to do once it is gone.
    std::weak_ptr<SVDSongvaultService> weak = weak_from_this();
    auto exit = [weak] {
        if (auto self = weak.lock())
            self->exitForLocalizationChange();
    };
    localeObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        platform::app::JXCurrentLocaleDidChangeNotification,
        [exit](const platform::Dictionary&) { exit(); });
    notify_register_dispatch(kSVDLanguageChangedNotification, &languageChangeToken_,
                             platform::dispatch::globalQueue(), [exit](int) { exit(); });
}

void SVDSongvaultService::registerForHearthcastCacheNotifications() {
    const auto name =
        JTRWeakLinkStringConstant(platform::hearthcast::kCachesClearedNotificationName,
                                  platform::hearthcast::kHearthcastFramework);
    if (!name)
        return;
    std::weak_ptr<SVDSongvaultService> weak = weak_from_this();
    notify_register_dispatch(name->c_str(), &cachesClearedToken_,
                             platform::dispatch::MainQueue::shared(), [weak](int) {
                                 if (auto self = weak.lock())
                                     self->pruneValidatedPathsForClearedHearthcastCaches();
                             });
}

void SVDSongvaultService::setupSignalHandler() {
    // The event handler runs on a global queue and not in signal context, so it may take locks,
    // allocate and write files as performDiagnosticWithReason does.
    signalSource_ =
        platform::dispatch::SignalSource::create(SIGUSR1, platform::dispatch::globalQueue());
    if (!signalSource_)
        return;
    std::weak_ptr<SVDSongvaultService> weak = weak_from_this();
    signalSource_->setEventHandler([weak] {
        if (auto self = weak.lock())
            self->handleDebugSignal();
    });
    signalSource_->resume();
}

// The tests pass over a registration that was not made, as in a service without a daemon. 0 is a
// valid notify token, hence `>= 0`.
void SVDSongvaultService::tearDownRegistrations() {
    if (languageChangeToken_ >= 0)
        notify_cancel(languageChangeToken_);
    if (cachesClearedToken_ >= 0)
        notify_cancel(cachesClearedToken_);
    if (localeObserver_)
        platform::notify::NotificationCenter::defaultCenter().removeObserver(localeObserver_);
    if (signalSource_)
        signalSource_->cancel();
}

// Exits through the validation queue, which runs one operation at a time: validations and
// recoveries already queued finish first. While the database is locked that queue is suspended, so
// the exit waits for the unlock as well. The count below decides about the log line alone.
void SVDSongvaultService::exitForLocalizationChange() {
    serviceLog().notice("[LanguageChange] Language change notification received. Preparing to "
                        "exit...");
    auto& queue = *environment_.queues.validation;
    if (queue.operationCount() > 0)
        serviceLog().notice("[LanguageChange] Validation operations are in progress. Enqueueing "
                            "exit at the end of the validation queue...");
    queue.addOperation(platform::dispatch::JXBlockOperation::blockOperationWithBlock([] {
        serviceLog().notice("[LanguageChange] exiting...");
        platform::daemon::Daemon::exitWhenClean();
    }));
}

void SVDSongvaultService::handleDebugSignal() {
    serviceLog().notice("*** Received debug signal. Collecting diagnostic information...");
    performDiagnosticWithReason("Debug Signal");
}

// Runs on the calling thread from start to end. recreateDatabase and attemptDatabaseFileRecovery
// rely on that: they call it before queuing their operation, so the report shows the state the
// operation has not yet touched. The text goes to the log even when the file could not be written.
void SVDSongvaultService::performDiagnosticWithReason(const std::string& reason) {
    serviceLog().notice("Collecting diagnostic information...");
    SVDMutableDiagnostic diagnostic{std::optional<std::string>(reason)};
    collectDiagnostic(diagnostic);
    writeDiagnosticToDisk(diagnostic);
    serviceLog().notice("%{public}@", diagnostic.description());
}

void SVDSongvaultService::writeDiagnosticToDisk(const SVDDiagnostic& diagnostic) {
    const std::string folder =
        medialib::SV3Tunestack::pathForResourceFileOrFolder(medialib::SV3ResourceDiagnostics);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Room enough: for 700000000.123456 seconds the name has 20 + 16 + 4 = 40 characters and its
    // ending zero. The six decimals keep reports written in quick succession apart.
    char name[64];
    std::snprintf(
        name, sizeof name, "SongvaultDiagnostic_%f.log",
        platform::Date::fromSystemClock(platform::Clock::wallNow()).secondsSinceReference());
    const std::string path = folder + "/" + name;
    Error error;
    if (diagnostic.writeToFile(path, &error))
        serviceLog().notice("Saved diagnostic information to %{public}@", path);
    else
        serviceLog().error("Failed to save diagnostic information to path: %{public}@", path);
}

// Forgets the validation of libraries kept in the cleared cache folder, so their next validation
// request runs in full rather than returning at once. Libraries and transactions that are open
// stay as they are.
void SVDSongvaultService::pruneValidatedPathsForClearedHearthcastCaches() {
    serviceLog().notice("Songvault Service %{public}@ received Hearthcast caches cleared "
                        "notification.",
                        format("<SVDSongvaultService %p>", static_cast<const void*>(this)));
    auto root = reinterpret_cast<HZLibraryCacheRootDirectoryFunction>(
        JTRWeakLinkSymbol(platform::hearthcast::kLibraryCacheRootDirectoryName,
                          platform::hearthcast::kHearthcastFramework));
    const char* directory = root ? root() : nullptr;
    if (!directory)
        return;
    // "/x/Caches/" normalises with its trailing slash and has an empty filename, so the parent,
    // "/x/Caches", gives the name "Caches". For "/" the name stays empty and the method stops.
    std::filesystem::path folder = std::filesystem::path(directory).lexically_normal();
    if (folder.filename().empty())
        folder = folder.parent_path();
    const std::string name = folder.filename().string();
    if (name.empty())
        return;
    std::lock_guard<std::mutex> lock(mapsMutex_);
    for (auto it = validatedPaths_.begin(); it != validatedPaths_.end();) {
        // Whole components are compared: "Caches" matches "/x/Caches/a.db" but not
        // "/x/Caches2/a.db". The folder may lie anywhere in the path, and a path dropped without
        // need costs one more validation.
        bool inCache = false;
        for (const auto& component : std::filesystem::path(*it))
            inCache = inCache || component == name;
        it = inCache ? validatedPaths_.erase(it) : std::next(it);
    }
}

void SVDSongvaultService::setUpTUBEListener() {
    if (listening_ || !environment_.daemon)
        return;
    listening_ = true;
    serviceLog().notice("Starting service '%{public}@'", std::string(kSVSongvaultServiceName));
    std::weak_ptr<SVDSongvaultService> weak = weak_from_this();
    environment_.daemon->serve(
        kSVSongvaultServiceName,
        [weak](const std::shared_ptr<tube::Connection>& connection) {
            auto self = weak.lock();
            return self && self->listenerShouldAcceptNewConnection(connection);
        },
        environment_.queues.listener);
}

// Each row hands the request to the service on the caller's connection queue, where the
// current connection names the client.
tube::Service SVDSongvaultService::makeService() {
    // The rows hold the service weakly, since the connections that carry them may outlive it. A
    // request that comes too late calls no method.
    std::weak_ptr<SVDSongvaultService> weak = weak_from_this();
    const tube::RunOn here = tube::RunOn::connection();
    // Builds a row handler from a method that takes one optional string and a reply. The string is
    // a path in each use but LockDatabase, where it is the reason.
    auto pathRow = [weak](void (SVDSongvaultService::*operation)(const std::optional<std::string>&,
                                                                 SuccessReply)) {
        return [weak, operation](const tube::Caller&, std::optional<std::string> path,
                                 SuccessReply reply) {
            if (auto self = weak.lock())
                ((*self).*operation)(path, std::move(reply));
        };
    };
    return tube::service<P>(
        tube::row<P::ValidateDatabase>(nullptr, here,
                                       pathRow(&SVDSongvaultService::validateDatabase)),
        tube::row<P::AttemptRecovery>(nullptr, here,
                                      pathRow(&SVDSongvaultService::attemptDatabaseFileRecovery)),
        tube::row<P::RecreateDatabase>(nullptr, here,
                                       pathRow(&SVDSongvaultService::recreateDatabase)),
        tube::row<P::LockDatabase>(nullptr, here, pathRow(&SVDSongvaultService::lockDatabase)),
        tube::row<P::PerformBackup>(nullptr, here,
                                    pathRow(&SVDSongvaultService::performBackupOfDatabase)),
        tube::row<P::PerformRestore>(
            nullptr, here, pathRow(&SVDSongvaultService::performRestoreOfLatestBackupForDatabase)),
        tube::row<P::UnlockDatabase>(nullptr, here,
                                     [weak](const tube::Caller&, SuccessReply reply) {
                                         if (auto self = weak.lock())
                                             self->unlockDatabase(std::move(reply));
                                     }),
        tube::row<P::PerformDiagnostic>(nullptr, here,
                                        [weak](const tube::Caller&, TextReply reply) {
                                            if (auto self = weak.lock())
                                                self->performDiagnostic(std::move(reply));
                                        }),
        tube::row<P::BeginTransaction>(
            nullptr, here,
            [weak](const tube::Caller&, std::optional<std::string> path, uint64_t priority,
                   uint64_t options, IdentifierReply reply) {
                if (auto self = weak.lock())
                    self->beginTransaction(path, priority, options, std::move(reply));
            }),
        tube::row<P::ExecuteUpdate>(
            nullptr, here,
            [weak](const tube::Caller&, std::string sql, platform::Array parameters,
                   std::optional<platform::Uuid> identifier, SuccessReply reply) {
                if (auto self = weak.lock())
                    self->executeUpdate(std::move(sql), std::move(parameters), identifier,
                                        std::move(reply));
            }),
        tube::row<P::ExecuteQuery>(
            nullptr, here,
            [weak](const tube::Caller&, std::string sql, platform::Array parameters,
                   platform::Dictionary options, std::optional<platform::Uuid> identifier,
                   DataReply reply) {
                if (auto self = weak.lock())
                    self->executeQuery(std::move(sql), std::move(parameters), std::move(options),
                                       identifier, std::move(reply));
            }),
        tube::row<P::EndTransaction>(
            nullptr, here,
            [weak](const tube::Caller&, std::optional<platform::Uuid> identifier, bool commit,
                   SuccessReply reply) {
                if (auto self = weak.lock())
                    self->endTransaction(identifier, commit, std::move(reply));
            }),
        tube::row<P::PerformImport>(
            nullptr, here,
            [weak](const tube::Caller&, medialib::SV3DatabaseImportRef request, uint64_t source,
                   platform::Uuid identifier, ImportReply reply) {
                if (auto self = weak.lock())
                    self->performImport(request, source, identifier, std::move(reply));
            }),
        tube::row<P::CancelImport>(nullptr, here,
                                   [weak](const tube::Caller&, uint64_t source,
                                          SuccessReply reply) {
                                       if (auto self = weak.lock())
                                           self->cancelImportOperation(source, std::move(reply));
                                   }),
        tube::row<P::PerformDatabaseOperation>(
            nullptr, here,
            [weak](const tube::Caller&, uint64_t type,
                   std::optional<platform::Dictionary> attributes,
                   std::optional<platform::Dictionary> options, SuccessReply reply) {
                if (auto self = weak.lock())
                    self->performDatabaseOperation(type, std::move(attributes), std::move(options),
                                                   std::move(reply));
            }),
        tube::row<P::SetOptions>(
            nullptr, here,
            [weak](const tube::Caller&, std::optional<platform::Dictionary> o, SuccessReply reply) {
                if (auto self = weak.lock())
                    self->setOptions(o, std::move(reply));
            }),
        tube::row<P::GetLanguageResources>(nullptr, here,
                                           [weak](const tube::Caller&,
                                                  LanguageResourcesReply reply) {
                                               if (auto self = weak.lock())
                                                   self->getLanguageResources(std::move(reply));
                                           }),
        tube::row<P::GetDeviceSharedLibraryPath>(nullptr, here,
                                                 [weak](const tube::Caller&, PathReply reply) {
                                                     if (auto self = weak.lock())
                                                         self->getDeviceSharedLibraryPath(
                                                             std::move(reply));
                                                 }),
        tube::row<P::SetDeviceSharedLibraryPath>(
            nullptr, here, pathRow(&SVDSongvaultService::setDeviceSharedLibraryPath)),
        tube::row<P::UpdateGlimraIndex>(
            nullptr, here,
            [weak](const tube::Caller&, std::optional<std::string> bundleID, SuccessReply reply) {
                // Both index endpoints lead to updateGlimraIndex; absent identifiers mark the
                // request that names no items.
                if (auto self = weak.lock())
                    self->updateGlimraIndex(std::nullopt, bundleID, std::move(reply));
            }),
        tube::row<P::UpdateGlimraIndexMetadata>(
            nullptr, here,
            [weak](const tube::Caller&, std::optional<platform::Array> identifiers,
                   std::optional<std::string> bundleID, SuccessReply reply) {
                if (auto self = weak.lock())
                    self->updateGlimraIndex(identifiers, bundleID, std::move(reply));
            }),
        tube::row<P::PerformMaintenanceTasks>(
            nullptr, here, pathRow(&SVDSongvaultService::performMaintenanceTasks)));
}

bool SVDSongvaultService::listenerShouldAcceptNewConnection(
    const std::shared_ptr<tube::Connection>& connection) {
    // Checked before anything is exported, so a refused peer reaches no row of the service.
    if (!tube::Caller::entitlementAllows(
            connection->copyEntitlementValue(kSVSongvaultAllowedEntitlement))) {
        serviceLog().error("Refusing connection from pid %d: missing entitlement %{public}@",
                           int(connection->processIdentifier()),
                           std::string(kSVSongvaultAllowedEntitlement));
        return false;
    }
    acceptConnection(connection);
    return true;
}

void SVDSongvaultService::acceptConnection(const std::shared_ptr<tube::Connection>& connection) {
    makeService().exportOn(*connection);
    connection->setRemoteObjectInterface(tube::interfaceOf<SVSongvaultClientProtocol>());
    sv_setValid(*connection, true);
    std::weak_ptr<SVDSongvaultService> weakService = weak_from_this();
    std::weak_ptr<tube::Connection> weakConnection = connection;
    // The connection holds this block through its two handlers, so a strong pointer back to it
    // would keep it alive for good. When the connection is already gone, the log shows "(null)"
    // and handleTUBEDisconnect is not called.
    auto ended = [weakService, weakConnection](const char* what) {
        auto c = weakConnection.lock();
        serviceLog().notice(what,
                            c ? std::to_string(c->processIdentifier()) : std::string("(null)"));
        if (auto self = weakService.lock(); self && c)
            self->handleTUBEDisconnect(c);
    };
    connection->setInvalidationHandler([ended] { ended("Connection invalidated: %{public}@"); });
    connection->setInterruptionHandler([ended] { ended("Connection interrupted: %{public}@"); });
    auto client = SVDClient::initWithConnection(connection);
    {
        std::lock_guard<std::mutex> lock(mapsMutex_);
        clients_[connection->processIdentifier()] = client;
    }
    serviceLog().notice("Listener accepted new connection %{public}@", client->description());
}

void SVDSongvaultService::handleTUBEDisconnect(
    const std::shared_ptr<tube::Connection>& connection) {
    // Cleared before locked_ is read below, while lockDatabase has locked_ set before it reads
    // this mark. Whichever runs later therefore sees the other's change, and a lock taken for a
    // client that is just leaving gets released. If both see it, the second unlock finds nothing
    // locked and changes nothing.
    sv_setValid(*connection, false);
    // Creates an entry if none is left, for instance when interruption and invalidation both
    // arrive; the erase at the end removes it again.
    auto client = clientForConnection(connection);
    importManager_->cancelImportOperationsOriginatingFromClient(client);
    writer_->cancelActiveTransactionForClient(client);
    {
        std::lock_guard<std::mutex> lock(lockStateMutex_);
        if (locked_ && lockOwner_ && lockOwner_->isSameProcess(*client)) {
            serviceLog().notice("Unlock: the locking client %{public}@ went away",
                                client->description());
            // Queued, not called: unlock takes lockStateMutex_, which is held here and is not
            // recursive, and may have to wait for lockMutex_ while another lock or unlock runs.
            environment_.queues.update->async([self = shared_from_this()] { self->unlock(); });
        }
    }
    std::lock_guard<std::mutex> lock(mapsMutex_);
    clients_.erase(client->processID());
}

SVDSongvaultService::ClientPtr
SVDSongvaultService::clientForConnection(const std::shared_ptr<tube::Connection>& connection) {
    std::lock_guard<std::mutex> lock(mapsMutex_);
    // operator[] puts in an empty pointer for an unknown process; the test fills it under the same
    // mutex, so two threads asking at once get one client.
    auto& entry = clients_[connection->processIdentifier()];
    if (!entry)
        entry = SVDClient::initWithConnection(connection);
    return entry;
}

// Ask on the connection queue, before handing work to another queue: there the caller's connection
// is no longer the current one, and the request could pass for the daemon's own. The request
// methods that move to another queue therefore take the client first and capture it.
SVDSongvaultService::ClientPtr SVDSongvaultService::currentTUBEClient() {
    if (auto connection = tube::Connection::current())
        return clientForConnection(connection);
    return SVDClient::daemonClient();
}

// One library object per host path, made on first use; mapsMutex_ stays held meanwhile so two
// requests cannot make two. Pass host paths, not device paths, or the same file gets two objects.
// The caller must not hold mapsMutex_.
SVDSongvaultService::LibraryPtr
SVDSongvaultService::songvaultForPath(const std::optional<std::string>& path) {
    if (!path)
        return nullptr;
    std::lock_guard<std::mutex> lock(mapsMutex_);
    auto& library = libraries_[*path];
    if (!library) {
        library = medialib::SV3Tunestack::initWithPath(*path);
        // As delegate the service hears of transactions begun, committed and rolled back in this
        // library and passes them to the writer.
        library->setDelegate(shared_from_this());
        library->connectionPool().setUseDistantWriterConnections(false);
    }
    return library;
}

// Returns a copy so that callers work without mapsMutex_: lockFor waits for busy connections in
// its loop, and the begin callback comes back here through libraryObject, which would block on a
// mutex still held.
std::vector<SVDSongvaultService::LibraryPtr> SVDSongvaultService::allSongvaults() const {
    std::vector<LibraryPtr> all;
    std::lock_guard<std::mutex> lock(mapsMutex_);
    for (const auto& entry : libraries_)
        all.push_back(entry.second);
    return all;
}

SVDSongvaultService::LibraryPtr
SVDSongvaultService::libraryObject(const medialib::SV3Tunestack& library) const {
    for (const auto& candidate : allSongvaults())
        if (candidate.get() == &library)
            return candidate;
    return nullptr;
}

// On refusal it has already answered the request with an error, so the caller just returns and
// must not use reply again. On success reply is untouched and still has to be answered. An absent
// path is refused like one outside the root.
std::optional<std::string> SVDSongvaultService::admittedPath(const std::optional<std::string>& path,
                                                             const char* what, SuccessReply& reply,
                                                             bool* fileExists) {
    auto hostPath = path ? mediaLibraryPath_.admit(*path, fileExists) : std::nullopt;
    if (!hostPath) {
        serviceLog().error("Refusing %{public}@ for %{public}@ at %{public}@", std::string(what),
                           currentTUBEClient()->description(), path.value_or("(null)"));
        reply(false, writerErrorWithCode(SVWriterErrorBadRequest, W::kPathOutsideMediaLibrary));
    }
    return hostPath;
}

void SVDSongvaultService::validateDatabase(const std::optional<std::string>& path,
                                           SuccessReply reply) {
    bool exists = false;
    auto hostPath = admittedPath(path, "a validation", reply, &exists);
    if (!hostPath)
        return;
    // A library is made on first use, its folder with it; one that is there has its folder.
    if (!exists)
        mediaLibraryPath_.makeFoldersFor(*path);
    // The existence found by admit goes along, which saves a second look at the file. A file that
    // is missing is validated even if its path is still marked.
    validateDatabaseAtPath(*hostPath, false, sharedReply(std::move(reply)), exists);
}

void SVDSongvaultService::recreateDatabase(const std::optional<std::string>& path,
                                           SuccessReply reply) {
    auto hostPath = admittedPath(path, "a recreation", reply);
    if (!hostPath)
        return;
    performDiagnosticWithReason("Database Reinitialization");
    serviceLog().notice("Enqueueing recreation operation...");
    // truncateFirst passes by the early return for a path already validated, so the recreation is
    // queued even when the library is in order.
    validateDatabaseAtPath(*hostPath, true, sharedReply(std::move(reply)));
}

void SVDSongvaultService::attemptDatabaseFileRecovery(const std::optional<std::string>& path,
                                                      SuccessReply reply) {
    auto hostPath = admittedPath(path, "a recovery", reply);
    if (!hostPath)
        return;
    // Captured by the completion block and ended there, after the answer, so it spans the wait in
    // the queue as well as the recovery.
    auto keepAlive =
        std::make_shared<JTRTUBETransaction>(format("Database recovery at path: %@", *path));
    performDiagnosticWithReason("Database File Recovery");
    auto recovery = SVDDatabaseRecoveryOperation::initWithDatabaseFilePath(*hostPath);
    // The operation holds its completion block, so a strong pointer in the block would make a
    // cycle. If the operation is gone when the block runs, the client gets a cancellation error in
    // its place.
    std::weak_ptr<SVDDatabaseRecoveryOperation> weak = recovery;
    auto answer = sharedReply(std::move(reply));
    recovery->setCompletionBlock([weak, answer, keepAlive] {
        auto done = weak.lock();
        const tube::MaybeError error = done ? done->error()
                                            : tube::MaybeError(writerErrorWithCode(
                                                  SVWriterErrorCancelled, W::kOperationCancelled));
        answer(!error, error);
        keepAlive->end();
    });
    // On the validation queue a recovery cannot run beside a validation, and it waits while the
    // database is locked.
    environment_.queues.validation->addOperation(recovery);
}

// True from the end of lockFor to the end of unlock; while a lock is still being taken it says
// false.
bool SVDSongvaultService::isLocked() const {
    std::lock_guard<std::mutex> lock(lockStateMutex_);
    return locked_;
}

bool SVDSongvaultService::isValidated(const std::string& hostPath) const {
    std::lock_guard<std::mutex> lock(mapsMutex_);
    return validatedPaths_.count(hostPath) != 0;
}

void SVDSongvaultService::markValidated(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(mapsMutex_);
    validatedPaths_.insert(hostPath);
}

// Answers at once or leaves the answer to an operation, joined or new. A path needs validating
// when it is not marked or its file is missing: marked with knownToExist false gives true, marked
// with the file present gives false. Without knownToExist the disk is asked, and just for a marked
// path.
void SVDSongvaultService::validateDatabaseAtPath(const std::string& hostPath, bool truncateFirst,
                                                 ValidationCompletion completion,
                                                 std::optional<bool> knownToExist) {
    const bool needsValidation =
        !isValidated(hostPath) || !(knownToExist ? *knownToExist : fileExists(hostPath));
    // A locked database takes the long way even for a marked path: the request waits in the
    // suspended queue, and unlock clears the marks because the files may have changed.
    if (!needsValidation && !isLocked() && !truncateFirst) {
        serviceLog().error("Database already validated. Returning immediately.");
        completion(true, std::nullopt);
        return;
    }
    // Searching the queue and adding to it form one step. Without the mutex two requests for one
    // path could both find nothing to join and queue two operations.
    std::lock_guard<std::mutex> entry(validationEntryMutex_);
    if (!joinQueuedValidation(hostPath, truncateFirst, completion))
        enqueueValidation(hostPath, truncateFirst, std::move(completion));
}

// Only a validation of the same path and flag, and only while it has not yet taken its
// completions for the final run.
bool SVDSongvaultService::joinQueuedValidation(const std::string& hostPath, bool truncateFirst,
                                               const ValidationCompletion& completion) {
    for (const auto& queued : environment_.queues.validation->operations()) {
        auto operation = std::dynamic_pointer_cast<SVDValidateDatabaseOperation>(queued);
        if (!operation || operation->truncateBeforeValidating() != truncateFirst ||
            operation->library()->databasePath() != hostPath)
            continue;
        std::weak_ptr<SVDValidateDatabaseOperation> weak = operation;
        // completion is copied and not moved, because enqueueValidation still needs it if this
        // fails. When the operation no longer takes it, the search goes on.
        const bool joined = operation->addCompletionBlockIfNotFinished([weak, completion] {
            auto self = weak.lock();
            if (!self)
                return;
            serviceLog().error("Existing validation operation %{public}@ success=%d",
                               self->description(), int(self->success()));
            completion(self->success(), self->error());
        });
        if (!joined)
            continue;
        serviceLog().notice(
            "Validation operation already in progress. Appending completion handler to %{public}@",
            operation->description());
        return true;
    }
    return false;
}

// Call it with validationEntryMutex_ held, as validateDatabaseAtPath does. The block added here
// marks the path as validated on success, so the blocks of requests that joined later just pass on
// the result.
void SVDSongvaultService::enqueueValidation(const std::string& hostPath, bool truncateFirst,
                                            ValidationCompletion completion) {
    serviceLog().notice("Enqueueing validation operation for media library at path: %{public}@",
                        hostPath);
    auto library = songvaultForPath(hostPath);
    auto client = currentTUBEClient();
    auto keepAlive = std::make_shared<JTRTUBETransaction>(
        format("Validation request from %@ (%ld) for library at path: %@", client->name(),
               long(client->processID()), platform::devicePathOf(hostPath)));
    auto operation =
        SVDValidateDatabaseOperation::initWithLibrary(library, environment_.validation);
    operation->setTruncateBeforeValidating(truncateFirst);
    std::weak_ptr<SVDSongvaultService> weakService = weak_from_this();
    std::weak_ptr<SVDValidateDatabaseOperation> weak = operation;
    operation->addCompletionBlock([weakService, weak, hostPath, completion, keepAlive] {
        auto self = weakService.lock();
        auto done = weak.lock();
        if (!self || !done)
            return;
        if (done->success()) {
            serviceLog().notice("songvaultd successfully validated database at path %{public}@",
                                hostPath);
            // Marked before completion runs, so a client that asks again on getting its answer
            // finds the path validated.
            self->markValidated(hostPath);
        } else {
            serviceLog().error(
                "songvaultd failed to validate the database at path %{public}@. error = "
                "%{public}@",
                hostPath, done->error() ? done->error()->description() : std::string("(null)"));
        }
        completion(done->success(), done->error());
        keepAlive->end();
    });
    environment_.queues.validation->addOperation(operation);
}

void SVDSongvaultService::lockDatabase(const std::optional<std::string>& reason,
                                       SuccessReply reply) {
    auto client = currentTUBEClient();
    // Taking the lock may wait long for running work, so it happens on the update queue and the
    // caller's own queue stays free, for example to end a transaction.
    environment_.queues.update->async([self = shared_from_this(), client,
                                       reason = reason.value_or(""),
                                       reply = std::move(reply)]() mutable {
        auto error = self->lockFor(reason, client);
        // A caller that went while the lock was being taken would hold it for ever.
        if (!error && client->connection() && !sv_isValid(*client->connection())) {
            serviceLog().notice("Unlock: the locking client %{public}@ went away",
                                client->description());
            self->unlock();
        }
        reply(!error, error);
    });
}

void SVDSongvaultService::unlockDatabase(SuccessReply reply) {
    environment_.queues.update->async(
        [self = shared_from_this(), reply = std::move(reply)]() mutable {
            auto error = self->unlock();
            reply(!error, error);
        });
}

// Suspending comes first, so no queued operation starts while the running ones are waited for;
// those not yet started stay in the queue until unlock resumes it. Must not be called from an
// operation of the same queue, which would wait for itself.
void SVDSongvaultService::suspendAndWait(platform::dispatch::JXOperationQueue& queue) {
    queue.setSuspended(true);
    for (const auto& operation : queue.operations())
        if (operation->isExecuting())
            operation->waitUntilFinished();
}

// Brings the service to rest step by step, then records the lock. lockMutex_ is held throughout,
// so a second lock or an unlock waits; lockStateMutex_ is held just at both ends, so isLocked()
// answers in the meantime. Locks do not nest: a second one, even from the same client, fails with
// the first one's reason in the error, and one unlock releases it.
tube::MaybeError SVDSongvaultService::lockFor(const std::string& reason, const ClientPtr& client) {
    std::lock_guard<std::mutex> serial(lockMutex_);
    {
        std::lock_guard<std::mutex> lock(lockStateMutex_);
        if (locked_) {
            serviceLog().notice("Lock: already locked");
            return writerErrorWithCode(SVWriterErrorAlreadyLocked,
                                       format(W::kAlreadyLocked, lockReason_.value_or("")));
        }
    }
    serviceLog().notice("Locking database for reason: %{public}@", reason);
    serviceLog().notice("Lock: cancelling all database operations");
    // The order runs from the users of the connections to the connections themselves: work is
    // cancelled or waited for first, then the pools are closed. Closing waits for busy
    // connections, which would take as long as the work still running on them.
    writer_->cancelAllActiveDatabaseOperationsAndWaitUntilFinished(true);
    serviceLog().notice("Lock: suspending validation queue");
    suspendAndWait(*environment_.queues.validation);
    serviceLog().notice("Lock: suspending the maintenance tasks queue");
    suspendAndWait(*environment_.queues.maintenance);
    for (const auto& library : allSongvaults()) {
        serviceLog().notice("Lock: closing all database connections for library at %{public}@",
                            library->databasePath());
        library->connectionPool().closeAllConnectionsAndWaitForBusyConnections(true);
        serviceLog().notice("Lock: locking connection pool for library at %{public}@",
                            library->databasePath());
        library->connectionPool().lock();
    }
    serviceLog().notice("Lock: suspending media library writer");
    writer_->setSuspended(true);
    serviceLog().notice("Lock: completed successfully");
    std::lock_guard<std::mutex> lock(lockStateMutex_);
    // Reason and owner are set together with locked_, so handleTUBEDisconnect does not see a lock
    // without its owner.
    lockReason_ = reason;
    lockOwner_ = client;
    locked_ = true;
    return std::nullopt;
}

// Connections come back before the writer and the queues resume, because operations that waited in
// a suspended queue may start at once and need the pools. It serves unlockDatabase as well as the
// two paths for a client that went away.
tube::MaybeError SVDSongvaultService::unlock() {
    std::lock_guard<std::mutex> serial(lockMutex_);
    if (!isLocked()) {
        serviceLog().notice("Unlock: not locked");
        return writerErrorWithCode(SVWriterErrorNotLocked, W::kNotLocked);
    }
    serviceLog().notice("Unlocking database");
    serviceLog().notice("Unlock: clearing previously validated databases");
    {
        std::lock_guard<std::mutex> lock(mapsMutex_);
        // The files may have been replaced under the lock, as by a restore, so earlier validations
        // count for nothing. locked_ is still true here, so a request arriving now is queued and
        // not answered from an old mark.
        validatedPaths_.clear();
    }
    for (const auto& library : allSongvaults()) {
        serviceLog().notice("Unlock: reconnecting to library at path %{public}@",
                            library->databasePath());
        library->reconnectToDatabase();
        serviceLog().notice("Unlock: unlocking connection pool for library at path %{public}@",
                            library->databasePath());
        library->connectionPool().unlock();
    }
    serviceLog().notice("Unlock: resuming media library writer");
    writer_->setSuspended(false);
    serviceLog().notice("Unlock: resuming validation queue");
    environment_.queues.validation->setSuspended(false);
    serviceLog().notice("Unlock: resuming the maintenance tasks queue");
    environment_.queues.maintenance->setSuspended(false);
    serviceLog().notice("Unlock: completed successfully");
    std::lock_guard<std::mutex> lock(lockStateMutex_);
    lockReason_.reset();
    lockOwner_.reset();
    locked_ = false;
    return std::nullopt;
}

// Answers with the text alone; unlike performDiagnosticWithReason it writes no file.
void SVDSongvaultService::performDiagnostic(TextReply reply) {
    serviceLog().notice("(Service API) Collecting diagnostic information...");
    SVDMutableDiagnostic diagnostic(std::string("SongvaultService API"));
    collectDiagnostic(diagnostic);
    reply(diagnostic.description(), std::nullopt);
}

// The request goes one of two ways: begun here on the caller's queue when no imports are to be
// suspended and the writer would not wait, else on the begin queue. Priority 1 with two imports is
// queued and suspends them; priority 0 with the same two leaves them running and tries to begin
// here.
void SVDSongvaultService::beginTransaction(const std::optional<std::string>& path,
                                           uint64_t priorityLevel, uint64_t options,
                                           IdentifierReply reply) {
    auto client = currentTUBEClient();
    if (!reply.wanted()) {
        serviceLog().error("Warning: %{public}@ attempted to begin a transaction without a "
                           "completion handler. SVWriter will deadlock without a way to give "
                           "identifier back to client.",
                           client->name());
        return;
    }
    if (!path) {
        reply(std::nullopt, writerErrorWithCode(SVWriterErrorBadRequest, W::kNoDatabasePath));
        return;
    }
    auto hostPath = mediaLibraryPath_.admit(*path);
    if (!hostPath) {
        serviceLog().error("Refusing a transaction for %{public}@ at %{public}@",
                           client->description(), *path);
        reply(std::nullopt,
              writerErrorWithCode(SVWriterErrorBadRequest, W::kPathOutsideMediaLibrary));
        return;
    }
    // A request that suspends nothing counts as activity: a firing of the running idle timer due
    // in 1 s moves to 5 s from now.
    const bool suspendImports = priorityLevel != 0 && importManager_->operationsCount() > 0;
    if (!suspendImports)
        idleTimer_.reset();
    // Dropped, not ended, once the request is queued: it covers the queuing only.
    JTRTUBETransaction keepAlive(format("Database transaction for library at path: %@", *path));
    // One that suspends the imports waits for them, so it is queued.
    if (!suspendImports && begins_.runAtOnce([&] {
            return beginWithFreeConnection(*hostPath, client, options, reply);
        }))
        return;
    // The wait for the imports runs there, not on the caller's queue, so a caller that holds
    // the writer an import waits for can still end its transaction.
    begins_.enqueue([self = shared_from_this(), client, hostPath, options, suspendImports,
                     reply = std::move(reply)]() mutable {
        // Done before the begin, in the same block, since an import may hold the writer connection
        // that the begin waits for.
        if (suspendImports)
            self->suspendImportsFor("client transaction");
        Error error;
        auto transaction = self->writer_->beginTransactionForLibrary(
            self->songvaultForPath(hostPath), client, options, &error);
        if (transaction)
            reply(transaction->identifier(), std::nullopt);
        else
            reply(std::nullopt, error);
    });
}

// Returns whether the request is settled: true after an answer, be it an identifier or an error,
// false when the writer would wait. In that case reply is unused, so beginTransaction can still
// move it into the queued block.
bool SVDSongvaultService::beginWithFreeConnection(const std::string& hostPath,
                                                  const ClientPtr& client, uint64_t options,
                                                  IdentifierReply& reply) {
    Error error;
    bool wouldWait = false;
    auto transaction = writer_->beginTransactionIfConnectionFree(songvaultForPath(hostPath), client,
                                                                 options, &error, wouldWait);
    if (wouldWait)
        return false;
    if (transaction)
        reply(transaction->identifier(), std::nullopt);
    else
        reply(std::nullopt, error);
    return true;
}

void SVDSongvaultService::executeUpdate(std::string sql, platform::Array parameters,
                                        std::optional<platform::Uuid> identifier,
                                        SuccessReply reply) {
    idleTimer_.reset();
    auto client = currentTUBEClient();
    // The caller's queue may run it, but never wait in it for another request of the
    // transaction: that one goes to the update queue.
    Error error;
    // Tests whether there is a result, not whether it is true: an update that ran and failed gives
    // a present false and is answered here. An absent result means it has not run, so sql and
    // parameters are passed without being moved and go to the update queue afterwards.
    if (auto ok = writer_->executeUpdateIfFree(sql, parameters, identifier, client, &error)) {
        reply(*ok, failureOf(*ok, error));
        return;
    }
    environment_.queues.update->async([self = shared_from_this(), client, sql = std::move(sql),
                                       parameters = std::move(parameters), identifier,
                                       reply = std::move(reply)]() mutable {
        Error error;
        const bool ok = self->writer_->executeUpdate(sql, parameters, identifier, client, &error);
        reply(ok, failureOf(ok, error));
    });
}

void SVDSongvaultService::executeQuery(std::string sql, platform::Array parameters,
                                       platform::Dictionary options,
                                       std::optional<platform::Uuid> identifier, DataReply reply) {
    // Before the test of the reply, so a query whose results nobody takes still counts as activity
    // for the idle timer.
    idleTimer_.reset();
    auto client = currentTUBEClient();
    if (!reply.wanted()) {
        serviceLog().error("Warning: %{public}@ attempted to execute query without completion "
                           "handler. Results will be thrown in the bit bucket without a way to "
                           "give them to the client.",
                           client->name());
        return;
    }
    environment_.queues.update->async([self = shared_from_this(), client, sql = std::move(sql),
                                       parameters = std::move(parameters),
                                       options = std::move(options), identifier,
                                       reply = std::move(reply)]() mutable {
        Error error;
        platform::Array rows =
            self->writer_->executeQuery(sql, parameters, options, identifier, client, &error);
        // An empty array is a valid result, so the rows cannot tell a failure; an error with a
        // domain does.
        const bool failed = !error.domain().empty();
        // Archived even after a failed query: the client then gets the archive of whatever rows
        // came back together with the error. A failure of the archiving itself takes the place of
        // the query's error.
        auto archived = platform::archiver::JXKeyedArchiver::archivedDataWithRootObject(
            platform::archiver::ArchivedObject(platform::Value(std::move(rows))));
        if (!archived.ok()) {
            reply(std::nullopt,
                  writerErrorWithCode(SVWriterErrorBadRequest, W::kSerializationFailed));
            return;
        }
        reply(std::move(*archived), failureOf(!failed, error));
    });
}

void SVDSongvaultService::endTransaction(const std::optional<platform::Uuid>& identifier,
                                         bool commit, SuccessReply reply) {
    Error error;
    // Runs on the caller's queue: an end that queued behind begins could wait for a begin that
    // itself waits for this transaction's connection.
    const bool ok = writer_->endTransaction(identifier, commit, currentTUBEClient(), &error);
    reply(ok, failureOf(ok, error));
}

// Gathers from the service, the writer and the import manager in turn, and holds mapsMutex_ just
// while copying the clients. The vectors take blocks, not text, so a description is made when its
// block is called; each block owns what it describes and still works if the client has been erased
// in the meantime.
void SVDSongvaultService::collectDiagnostic(SVDMutableDiagnostic& diagnostic) {
    diagnostic.setLocked(isLocked());
    diagnostic.setActiveTUBETransactions(JTRTUBETransaction::activeTransactions());
    std::vector<SVDDescribed> clients;
    {
        std::lock_guard<std::mutex> lock(mapsMutex_);
        for (const auto& entry : clients_)
            clients.push_back([client = entry.second] { return client->description(); });
    }
    diagnostic.setActiveClients(std::move(clients));
    std::vector<SVDDescribed> files;
    std::map<std::string, platform::Dictionary> pools;
    for (const auto& library : allSongvaults()) {
        auto file = std::make_shared<SVDDatabaseFileDiagnostic>(library->databasePath());
        files.push_back([file] { return file->description(); });
        const std::string devicePath = platform::devicePathOf(library->databasePath());
        // A path with no device form keeps its host path as the key; with the empty string as key
        // such libraries would overwrite one another.
        pools[devicePath.empty() ? library->databasePath() : devicePath] =
            library->connectionPool().generateDiagnostic();
    }
    diagnostic.setDatabaseFileDiagnostics(std::move(files));
    diagnostic.setLibraryConnectionDiagnostics(std::move(pools));
    writer_->collectDiagnostic(diagnostic);
    importManager_->collectDiagnostic(diagnostic);
}

void SVDSongvaultService::songvaultWriterTerminatedTransaction(
    SVDSongvaultWriter&, const std::shared_ptr<SVDActiveTransaction>& transaction,
    const Error& error) {
    const auto& client = transaction->client();
    if (!client || !client->connection())
        return;
    // A one-way call: no answer comes, and the empty error block ignores a client that has gone in
    // the meantime.
    tube::Proxy<SVSongvaultClientProtocol>(client->connection())
        .call<SVSongvaultClientProtocol::TerminatedTransaction>(
            transaction->identifier(), tube::MaybeError(error), [](const Error&) {});
}

void SVDSongvaultService::libraryDidBeginDatabaseTransactionWithConnection(
    medialib::SV3Tunestack& library, medialib::SV3DatabaseConnection& connection) {
    // The callback brings a plain reference while the writer is given a shared pointer; a library
    // that is not in the service's map is passed over.
    if (auto object = libraryObject(library))
        writer_->libraryDidBeginTransaction(object, connection);
}

void SVDSongvaultService::libraryDidCommitDatabaseTransactionWithConnection(
    medialib::SV3Tunestack&, medialib::SV3DatabaseConnection& connection) {
    // The connection identifies the transaction here, so the library is not looked up.
    writer_->unregisterServiceOriginatedTransactionWithConnection(connection);
}

void SVDSongvaultService::libraryDidRollbackDatabaseTransactionWithConnection(
    medialib::SV3Tunestack&, medialib::SV3DatabaseConnection& connection) {
    // A rollback ends the registration just as a commit does; left in place, the entry would stand
    // for a finished transaction.
    writer_->unregisterServiceOriginatedTransactionWithConnection(connection);
}

} // namespace songvaultd
