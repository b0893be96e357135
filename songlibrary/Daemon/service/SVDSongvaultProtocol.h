#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"
#include "platform/medialib/SV3DatabaseImport.h"
#include "platform/medialib/SV3LanguageResourceManager.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a client asks of the media library daemon, and what the daemon calls back on the
// client's connection. Database paths are device paths; a 32-bit progress travels as a
// double.
namespace songvaultd {

namespace tube = platform::tube;

inline constexpr const char* kSVSongvaultServiceName = "com.velbin.songvaultd";
inline constexpr const char* kSVSongvaultAllowedEntitlement =
    "com.velbin.private.songvaultd.allowed";
// The preference domain of the daemon.
inline constexpr const char* kSVSongvaultPreferencesDomain = "com.velbin.songvaultd";

// Posted to every process before a library's files are emptied, so they let go of them.
inline constexpr const char* SVSongvaultWillDeleteDatabaseNotification =
    "com.velbin.songvault.will-delete-database";

// Posted by the system when the person changed the language; the daemon starts afresh.
inline constexpr const char* kSVDLanguageChangedNotification = "com.velbin.language.changed";

// The daemon's service and scheduled work beside the library service.
inline constexpr const char* kSVDHoardpurgeServiceName = "com.velbin.songvaultd.hoardpurge";
inline constexpr const char* kSVDMaintenanceActivityName = "com.velbin.songvaultd.maintainence";
// The launch events of the daemon's definition come on this stream.
inline constexpr const char* kSVDLaunchEventStream = "com.velbin.songvaultd.notifications";
// Options of setOptions: an integer given to every library's connections.
inline constexpr const char* SVSongvaultServiceOptionSQLiteProfilingLevelKey =
    "SVSongvaultServiceOptionSQLiteProfilingLevel";
// Posted across processes when the device shared library moves, with the new path.
inline constexpr const char* SV3LibraryManagerDeviceSharedLibraryDidChangeDistributedNotification =
    "com.velbin.songvault.device-shared-library-did-change";
inline constexpr const char* SV3LibraryManagerNewDeviceSharedLibraryPathKey =
    "SV3LibraryManagerNewDeviceSharedLibraryPath";

// Begin options, a bit set.
enum SVTransactionOptions : uint64_t {
    SVTransactionOptionNotTerminable = 1,
    SVTransactionOptionReadOnly = 2,
};

// Query options.
inline constexpr const char* SVDatabaseQueryOptionLimitPropertyKey =
    "SVDatabaseQueryOptionLimitProperty";
inline constexpr const char* SVDatabaseQueryOptionLimitValueKey = "SVDatabaseQueryOptionLimitValue";
inline constexpr const char* SVDatabaseQueryOptionRangeBeginKey = "SVDatabaseQueryOptionRangeBegin";
inline constexpr const char* SVDatabaseQueryOptionCountKey = "SVDatabaseQueryOptionCount";

struct SVSongvaultServiceProtocol {
    static constexpr std::string_view name = "SVSongvaultServiceProtocol";
    using SuccessReply = tube::Returns<bool, tube::MaybeError>;
    // Path; whether the library there is fit for use.
    using ValidateDatabase = tube::Endpoint<"validateDatabaseAtPath:withCompletionHandler:",
                                            tube::Args<std::optional<std::string>>, SuccessReply>;
    // Path; whether every fault of the file was repaired.
    using AttemptRecovery =
        tube::Endpoint<"attemptDatabaseFileRecoveryAtPath:withCompletionHandler:",
                       tube::Args<std::optional<std::string>>, SuccessReply>;
    // Path; the library emptied, then validated.
    using RecreateDatabase = tube::Endpoint<"recreateDatabaseAtPath:withCompletionHandler:",
                                            tube::Args<std::optional<std::string>>, SuccessReply>;
    // Reason.
    using LockDatabase = tube::Endpoint<"lockDatabaseForReason:withCompletion:",
                                        tube::Args<std::optional<std::string>>, SuccessReply>;
    using UnlockDatabase =
        tube::Endpoint<"unlockDatabaseWithCompletion:", tube::Args<>, SuccessReply>;
    // The diagnostic's text.
    using PerformDiagnostic =
        tube::Endpoint<"performDiagnosticWithCompletionHandler:", tube::Args<>,
                       tube::Returns<std::optional<std::string>, tube::MaybeError>>;
    // Path, priority level, options; the transaction's identifier.
    using BeginTransaction = tube::Endpoint<
        "beginTransactionForDatabaseAtPath:withPriorityLevel:options:completionHandler:",
        tube::Args<std::optional<std::string>, uint64_t, uint64_t>,
        tube::Returns<std::optional<platform::Uuid>, tube::MaybeError>>;
    // SQL, parameters, transaction.
    using ExecuteUpdate =
        tube::Endpoint<"executeUpdate:withParameters:onTransaction:withCompletionHandler:",
                       tube::Args<std::string, platform::Array, std::optional<platform::Uuid>>,
                       tube::Returns<bool, tube::MaybeError>>;
    // SQL, parameters, options, transaction; the rows (an array of row arrays) as a keyed
    // archive.
    using ExecuteQuery =
        tube::Endpoint<"executeQuery:withParameters:options:onTransaction:withCompletionHandler:",
                       tube::Args<std::string, platform::Array, platform::Dictionary,
                                  std::optional<platform::Uuid>>,
                       tube::Returns<std::optional<platform::Data>, tube::MaybeError>>;
    // Transaction, commit.
    using EndTransaction = tube::Endpoint<"endTransaction:shouldCommit:withCompletionHandler:",
                                          tube::Args<std::optional<platform::Uuid>, bool>,
                                          tube::Returns<bool, tube::MaybeError>>;
    // The request, its source number, the identifier its progress is sent with; the return
    // data (null for none).
    using PerformImport = tube::Endpoint<
        "performImport:fromSource:withUUID:completionHandler:",
        tube::Args<platform::medialib::SV3DatabaseImportRef, uint64_t, platform::Uuid>,
        tube::Returns<bool, tube::MaybeError, platform::Value>>;
    // Source number.
    using CancelImport =
        tube::Endpoint<"cancelImportOperation:completionHandler:", tube::Args<uint64_t>,
                       SuccessReply>;
    // Operation type, attributes, options (keys in SVDatabaseOperationKeys.h).
    using PerformDatabaseOperation =
        tube::Endpoint<"performDatabaseOperation:withAttributes:options:completionHandler:",
                       tube::Args<uint64_t, std::optional<platform::Dictionary>,
                                  std::optional<platform::Dictionary>>,
                       SuccessReply>;
    // Path; the library saved as a new archive of the backups folder, under the lock.
    using PerformBackup = tube::Endpoint<"performBackupOfDatabaseAtPath:withCompletion:",
                                         tube::Args<std::optional<std::string>>, SuccessReply>;
    // Path; the newest archive put back where it was taken, under the lock.
    using PerformRestore =
        tube::Endpoint<"performRestoreOfLatestBackupForDatabaseAtPath:withCompletion:",
                       tube::Args<std::optional<std::string>>, SuccessReply>;
    // Options (only the profiling level is read).
    using SetOptions =
        tube::Endpoint<"setOptions:withCompletionHandler:",
                       tube::Args<std::optional<platform::Dictionary>>, SuccessReply>;
    using GetLanguageResources = tube::Endpoint<
        "getLanguageResourcesWithCompletion:", tube::Args<>,
        tube::Returns<std::optional<platform::medialib::SV3LanguageResources>, tube::MaybeError>>;
    using GetDeviceSharedLibraryPath = tube::Endpoint<"getDeviceSharedLibraryPath:", tube::Args<>,
                                                      tube::Returns<std::optional<std::string>>>;
    using SetDeviceSharedLibraryPath =
        tube::Endpoint<"setDeviceSharedLibraryPath:withCompletion:",
                       tube::Args<std::optional<std::string>>, SuccessReply>;
    // Bundle identifier.
    using UpdateGlimraIndex = tube::Endpoint<"updateGlimraIndexForBundleID:withCompletion:",
                                             tube::Args<std::optional<std::string>>, SuccessReply>;
    // Identifiers, bundle identifier.
    using UpdateGlimraIndexMetadata =
        tube::Endpoint<"updateGlimraIndexMetadataForItemsWithIdentifiers:bundleID:withCompletion:",
                       tube::Args<std::optional<platform::Array>, std::optional<std::string>>,
                       SuccessReply>;
    // Path.
    using PerformMaintenanceTasks =
        tube::Endpoint<"performMaintenanceTasksForDatabaseAtPath:withCompletionHandler:",
                       tube::Args<std::optional<std::string>>, SuccessReply>;
    using endpoints =
        tube::Endpoints<ValidateDatabase, AttemptRecovery, PerformDiagnostic, RecreateDatabase,
                        BeginTransaction, ExecuteUpdate, ExecuteQuery, EndTransaction,
                        PerformImport, CancelImport, PerformDatabaseOperation, LockDatabase,
                        UnlockDatabase, SetOptions, GetLanguageResources,
                        GetDeviceSharedLibraryPath, SetDeviceSharedLibraryPath, UpdateGlimraIndex,
                        UpdateGlimraIndexMetadata, PerformMaintenanceTasks, PerformBackup,
                        PerformRestore>;
};

// The calls the daemon makes on a client's connection; the client answers none.
struct SVSongvaultClientProtocol {
    static constexpr std::string_view name = "SVSongvaultClientProtocol";
    using ImportProgress = tube::Endpoint<"importOperationWithIdentifier:didUpdateWithProgress:",
                                          tube::Args<platform::Uuid, double>, tube::OneWay>;
    using TerminatedTransaction =
        tube::Endpoint<"serviceTerminatedTransactionWithIdentifier:error:",
                       tube::Args<platform::Uuid, tube::MaybeError>, tube::OneWay>;
    using endpoints = tube::Endpoints<ImportProgress, TerminatedTransaction>;
};

} // namespace songvaultd
