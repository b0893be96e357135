#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"
#include "platform/medialib/SV3DatabaseImport.h"
#include "platform/medialib/SV3LanguageResourceManager.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/tube/OnceReply.h"
#include "platform/tube/Service.h"
#include "platform/tube/ValueCoding.h"
#include "songlibrary/Daemon/Import/SVDDatabaseImportManager.h"
#include "songlibrary/Daemon/diagnostics/SVDDiagnosticCollection.h"
#include "songlibrary/Daemon/service/SVDDeviceSharedLibraryPath.h"
#include "songlibrary/Daemon/service/SVDEnvironment.h"
#include "songlibrary/Daemon/service/SVDIdleTimer.h"
#include "songlibrary/Daemon/service/SVDMediaLibraryPath.h"
#include "songlibrary/Daemon/service/SVDTransactionBegins.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriterDelegate.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::tube {
class Connection;
}
namespace platform::dispatch {
class SignalSource;
}
namespace platform::svcmgr {
class Activity;
}

namespace songvaultd {

class SVDClient;
class SVDDiagnostic;
class SVDHoardpurgeController;

// The daemon's service object: the listener's delegate, the client and library maps, the
// writer's owner and delegate, and the operations of the service protocol. One per process,
// made in main.
class SVDSongvaultService : public SVDSongvaultWriterDelegate,
                            public platform::medialib::SV3TunestackDelegate,
                            public SVDDiagnosticCollection,
                            public std::enable_shared_from_this<SVDSongvaultService> {
public:
    using LibraryPtr = std::shared_ptr<platform::medialib::SV3Tunestack>;
    using ClientPtr = std::shared_ptr<SVDClient>;
    using TextReply =
        platform::tube::OnceReply<std::optional<std::string>, platform::tube::MaybeError>;
    using IdentifierReply =
        platform::tube::OnceReply<std::optional<platform::Uuid>, platform::tube::MaybeError>;
    using SuccessReply = platform::tube::OnceReply<bool, platform::tube::MaybeError>;
    using DataReply =
        platform::tube::OnceReply<std::optional<platform::Data>, platform::tube::MaybeError>;

    static std::shared_ptr<SVDSongvaultService> create(SVDEnvironment environment);
    ~SVDSongvaultService() override;

    // The start-up keep-alive, then (when the environment has a daemon) the notifications, the
    // debug signal and the listener.
    void start();
    // The entitlement gate, then acceptConnection.
    bool listenerShouldAcceptNewConnection(
        const std::shared_ptr<platform::tube::Connection>& connection);
    // The service's object, the client's interface, the validity flag, the end handlers and
    // the client map entry of an admitted connection.
    void acceptConnection(const std::shared_ptr<platform::tube::Connection>& connection);
    void handleTUBEDisconnect(const std::shared_ptr<platform::tube::Connection>& connection);

    ClientPtr clientForConnection(const std::shared_ptr<platform::tube::Connection>& connection);
    // The client of the connection being served on this thread, else the daemon client.
    ClientPtr currentTUBEClient();
    // Host path -> its one library object.
    LibraryPtr songvaultForPath(const std::optional<std::string>& path);
    std::vector<LibraryPtr> allSongvaults() const;
    SVDSongvaultWriter& writer() { return *writer_; }
    SVDIdleTimer& idleTimer() { return idleTimer_; }

    // The protocol's operations, called on the caller's connection queue.
    void validateDatabase(const std::optional<std::string>& path, SuccessReply reply);
    void recreateDatabase(const std::optional<std::string>& path, SuccessReply reply);
    void attemptDatabaseFileRecovery(const std::optional<std::string>& path, SuccessReply reply);
    void lockDatabase(const std::optional<std::string>& reason, SuccessReply reply);
    void unlockDatabase(SuccessReply reply);
    void performDiagnostic(TextReply reply);
    void beginTransaction(const std::optional<std::string>& path, uint64_t priorityLevel,
                          uint64_t options, IdentifierReply reply);
    void executeUpdate(std::string sql, platform::Array parameters,
                       std::optional<platform::Uuid> identifier, SuccessReply reply);
    void executeQuery(std::string sql, platform::Array parameters, platform::Dictionary options,
                      std::optional<platform::Uuid> identifier, DataReply reply);
    void endTransaction(const std::optional<platform::Uuid>& identifier, bool commit,
                        SuccessReply reply);
    using ImportReply =
        platform::tube::OnceReply<bool, platform::tube::MaybeError, platform::Value>;
    void performImport(const platform::medialib::SV3DatabaseImportRef& request, uint64_t source,
                       const platform::Uuid& identifier, ImportReply reply);
    void cancelImportOperation(uint64_t source, SuccessReply reply);
    SVDDatabaseImportManager& importManager() { return *importManager_; }
    // After the gate, or at once when the options name a transaction.
    void performDatabaseOperation(uint64_t type, std::optional<platform::Dictionary> attributes,
                                  std::optional<platform::Dictionary> options, SuccessReply reply);

    // Under the lock, one after the other on the backup queue.
    void performBackupOfDatabase(const std::optional<std::string>& path, SuccessReply reply);
    void performRestoreOfLatestBackupForDatabase(const std::optional<std::string>& path,
                                                 SuccessReply reply);

    using ValidationCompletion = std::function<void(bool, const platform::tube::MaybeError&)>;

    // Settings, language resources, the device shared library, index and maintenance
    // requests (SVDSongvaultServiceMaintenance.cpp).
    using LanguageResourcesReply =
        platform::tube::OnceReply<std::optional<platform::medialib::SV3LanguageResources>,
                                  platform::tube::MaybeError>;
    using PathReply = platform::tube::OnceReply<std::optional<std::string>>;
    void setOptions(const std::optional<platform::Dictionary>& options, SuccessReply reply);
    void getLanguageResources(LanguageResourcesReply reply);
    void getDeviceSharedLibraryPath(PathReply reply);
    // Only a path the daemon would open for a client (200 else).
    void setDeviceSharedLibraryPath(const std::optional<std::string>& path, SuccessReply reply);
    // No identifiers: the whole app.
    void updateGlimraIndex(const std::optional<platform::Array>& identifiers,
                           const std::optional<std::string>& bundleID, SuccessReply reply);
    void performMaintenanceTasks(const std::optional<std::string>& path, SuccessReply reply);
    // Queues the maintenance of the library (the device shared library when none is named);
    // the completion, if any, answers success whatever it did.
    void performMaintenanceOnDatabaseAtPath(const std::optional<std::string>& path,
                                            std::shared_ptr<platform::svcmgr::Activity> activity,
                                            ValidationCompletion completion);
    // The gate every path-based request passes: answers at once for a validated path when
    // unlocked and not truncating; otherwise joins a queued validation of the same path and
    // flag, or queues one. `hostPath` is an admitted path; `fileExists` is what its admission
    // saw, when the caller has it.
    void validateDatabaseAtPath(const std::string& hostPath, bool truncateFirst,
                                ValidationCompletion completion,
                                std::optional<bool> fileExists = std::nullopt);
    bool isLocked() const;

    // Exits 0 once every validation queued before has run.
    void exitForLocalizationChange();
    void handleDebugSignal();
    // Writes the service's state to the diagnostics folder and logs it.
    void performDiagnosticWithReason(const std::string& reason);
    // Forgets the validated paths that lie in a browsed library's cache folder.
    void pruneValidatedPathsForClearedHearthcastCaches();

    void collectDiagnostic(SVDMutableDiagnostic& diagnostic) override;

    void
    songvaultWriterTerminatedTransaction(SVDSongvaultWriter& writer,
                                         const std::shared_ptr<SVDActiveTransaction>& transaction,
                                         const platform::Error& error) override;

    void libraryDidBeginDatabaseTransactionWithConnection(
        platform::medialib::SV3Tunestack& library,
        platform::medialib::SV3DatabaseConnection& connection) override;
    void libraryDidCommitDatabaseTransactionWithConnection(
        platform::medialib::SV3Tunestack& library,
        platform::medialib::SV3DatabaseConnection& connection) override;
    void libraryDidRollbackDatabaseTransactionWithConnection(
        platform::medialib::SV3Tunestack& library,
        platform::medialib::SV3DatabaseConnection& connection) override;

private:
    explicit SVDSongvaultService(SVDEnvironment environment);

    platform::tube::Service makeService();
    void setUpTUBEListener();
    LibraryPtr libraryObject(const platform::medialib::SV3Tunestack& library) const;
    // The admitted host path, or the refusal answered (200) and none.
    std::optional<std::string> admittedPath(const std::optional<std::string>& path,
                                            const char* what, SuccessReply& reply,
                                            bool* fileExists = nullptr);
    bool isValidated(const std::string& hostPath) const;
    void markValidated(const std::string& hostPath);
    bool joinQueuedValidation(const std::string& hostPath, bool truncateFirst,
                              const ValidationCompletion& completion);
    void enqueueValidation(const std::string& hostPath, bool truncateFirst,
                           ValidationCompletion completion);
    // Lock and unlock steps, one at a time under lockMutex_.
    platform::tube::MaybeError lockFor(const std::string& reason, const ClientPtr& client);
    platform::tube::MaybeError unlock();
    void suspendAndWait(platform::dispatch::JXOperationQueue& queue);
    // Locks with `name` as the reason, runs the work, unlocks, then answers the work's result.
    void performLockedBackupWork(const std::string& name, const char* lockFailure,
                                 std::function<bool(platform::Error*)> work, SuccessReply reply);
    // Before a higher-priority client's work: imports stopped, the idle timer started.
    void suspendImportsFor(const char* what);
    // A begin with a connection free now, answered; false, having done nothing, without one.
    bool beginWithFreeConnection(const std::string& hostPath, const ClientPtr& client,
                                 uint64_t options, IdentifierReply& reply);
    void sendImportProgress(const ClientPtr& client, const platform::Uuid& identifier,
                            float progress);
    void registerForLanguageChangeNotifications();
    void registerForHearthcastCacheNotifications();
    void setupSignalHandler();
    void setupNotifyEventHandlers();
    void setupActivityHandlers();
    void setupHoardpurgeController();
    void tearDownRegistrations();
    void writeDiagnosticToDisk(const SVDDiagnostic& diagnostic);

    const SVDEnvironment environment_;
    const SVDMediaLibraryPath mediaLibraryPath_;
    std::unique_ptr<SVDSongvaultWriter> writer_;
    const std::shared_ptr<SVDDatabaseImportManager> importManager_;
    // Started once imports are suspended for a client; until the daemon imports, nothing does.
    SVDIdleTimer idleTimer_;
    SVDTransactionBegins begins_;
    bool listening_ = false;
    // Guards the client and library maps (the serial queue's part).
    mutable std::mutex mapsMutex_;
    std::map<pid_t, ClientPtr> clients_;
    std::map<std::string, LibraryPtr> libraries_;
    std::set<std::string> validatedPaths_; // under mapsMutex_
    std::mutex validationEntryMutex_;
    // Held through every lock and unlock, so they run one at a time.
    std::mutex lockMutex_;
    mutable std::mutex lockStateMutex_;
    bool locked_ = false;
    std::optional<std::string> lockReason_;
    ClientPtr lockOwner_; // its connection's end unlocks
    int languageChangeToken_ = -1;
    int cachesClearedToken_ = -1;
    uint64_t localeObserver_ = 0;
    std::shared_ptr<platform::dispatch::SignalSource> signalSource_;
    SVDDeviceSharedLibraryPath deviceSharedLibraryPath_;
    std::shared_ptr<platform::svcmgr::Activity> maintenanceActivity_;
    std::shared_ptr<SVDHoardpurgeController> hoardpurgeController_;
};

} // namespace songvaultd
