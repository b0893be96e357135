#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/medialib/SV3ConnectionPool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::medialib {

class QMPObjectIdentifier;

class SV3DatabaseConnection;
class SV3Tunestack;

inline constexpr const char* SV3DatabaseErrorDomain = "SV3DatabaseErrorDomain";
enum SV3DatabaseErrorCode : int64_t {
    SV3DatabaseErrorCannotOpen = 1,
    SV3DatabaseErrorUpdateFailed = 2,
    SV3DatabaseErrorNewerSchema = 3,
};

// Resource numbers of pathForResourceFileOrFolder.
enum SV3ResourceFileOrFolder : int {
    SV3ResourceDeviceSharedLibrary = 13,
    SV3ResourceFailedArtworkConversions = 17,
    SV3ResourceBackups = 18,
    SV3ResourceDiagnostics = 19,
};

// Posted with {"SVDatabasePath": path}.
inline constexpr const char* SVLibraryContentsDidChangeNotification =
    "com.velbin.songvault.library.contents-did-change";
inline constexpr const char* SVLibraryEntitiesAddedOrRemovedNotification =
    "com.velbin.songvault.library.entities-added-or-removed";
inline constexpr const char* SVLibraryKeepLocalStateDidChangeNotification =
    "com.velbin.songvault.library.keep-local-state-did-change";
inline constexpr const char* SVLibraryImportDidFinishNotification =
    "com.velbin.songvault.library.import-did-finish";

// Told of the transactions the library begins itself, on the thread that runs them.
class SV3TunestackDelegate {
public:
    virtual ~SV3TunestackDelegate() = default;
    virtual void libraryDidBeginDatabaseTransactionWithConnection(SV3Tunestack&,
                                                                  SV3DatabaseConnection&) {}
    virtual void libraryDidCommitDatabaseTransactionWithConnection(SV3Tunestack&,
                                                                   SV3DatabaseConnection&) {}
    virtual void libraryDidRollbackDatabaseTransactionWithConnection(SV3Tunestack&,
                                                                     SV3DatabaseConnection&) {}
};

// One media library: a database file and its connection pool. Every call that needs a
// connection takes the calling thread's stored writer when it has one, so it joins the
// transaction that thread holds.
class SV3Tunestack {
public:
    using ConnectionBlock = std::function<void(SV3DatabaseConnection&)>;
    using TransactionBlock = std::function<bool(SV3DatabaseConnection&)>;

    static std::shared_ptr<SV3Tunestack> initWithPath(const std::string& path);
    explicit SV3Tunestack(std::string path);
    ~SV3Tunestack();
    SV3Tunestack(const SV3Tunestack&) = delete;
    SV3Tunestack& operator=(const SV3Tunestack&) = delete;

    // Process-wide switches, for the process that owns the files.
    static void disableSharedLibrary();
    static bool isSharedLibraryDisabled();
    static void disableAutomaticDatabaseValidation();
    static bool isAutomaticDatabaseValidationDisabled();
    static std::string sharedLibraryDatabasePath();
    static std::vector<std::string> indexSchemaSQL();
    // Host paths under the device's media folder; empty for an unknown number.
    static std::string pathForResourceFileOrFolder(int resource);

    const std::string& databasePath() const { return path_; }
    SV3ConnectionPool& connectionPool() { return pool_; }
    void setDelegate(std::shared_ptr<SV3TunestackDelegate> delegate);
    std::shared_ptr<SV3TunestackDelegate> delegate() const;
    // Closes every connection; the next use opens the file afresh.
    void reconnectToDatabase();

    void databaseConnectionAllowingWrites(bool writes, const ConnectionBlock& block);
    // Commits when the block answers true; tells the delegate when it begins the root.
    bool performDatabaseTransactionWithBlock(const TransactionBlock& block);

    // Validation.
    bool requiresSchemaOnlyUpdatesOnConnection(SV3DatabaseConnection& connection);
    bool requiresNonSchemaUpdatesOnConnection(SV3DatabaseConnection& connection);
    // Makes the file (or brings it) to the current schema, with its sort map and system
    // playlist names; a file of a newer schema answers false with code 3.
    bool coerceValidDatabaseWithError(Error* error);
    bool updateSortMap();
    // Rebuilds the sort map when it was made under another ICU; false when that failed.
    bool validateSortMapUnicodeVersionOnConnection(SV3DatabaseConnection& connection);
    bool createIndexes();
    bool updateSystemPlaylistNamesForCurrentLanguage();
    // The language the library sorts and names in: the first of the device's languages.
    static std::string currentLanguage();

    // Properties, revisions, ids.
    Value valueForDatabaseProperty(const std::string& key);
    bool setValueForDatabaseProperty(const Value& value, const std::string& key);
    bool deleteDatabaseProperty(const std::string& key);
    uint64_t currentRevision();
    std::string libraryUID();
    bool setSyncLibraryID(const std::string& syncLibraryID);
    std::string syncLibraryID();
    // The libraryId of the identifier's entry named by syncLibraryID() (the last such entry);
    // 0 when the library has no sync library id or the identifier no entry for it.
    int64_t syncIdFromStarfoldId(const QMPObjectIdentifier& identifier);
    bool setSyncGenerationID(int64_t generation);
    bool setVelbinIDForUXID(const std::string& velbinID, int64_t uxid);
    std::optional<std::string> velbinIDForUXID(int64_t uxid);

    void notifyContentsDidChange();
    void notifyEntitiesAddedOrRemoved();
    void notifyKeepLocalStateDidChange();
    void notifyLibraryImportDidFinish();

private:
    class Checkout;

    bool performTransaction(SV3DatabaseConnection& connection, const TransactionBlock& block);
    bool bringToCurrentSchema(SV3DatabaseConnection& connection, int64_t version);
    bool createIndexesOnConnection(SV3DatabaseConnection& connection);
    bool updatePlaylistNamesOnConnection(SV3DatabaseConnection& connection,
                                         const std::string& language);
    bool rebuildSortMapOnConnection(SV3DatabaseConnection& connection);
    void post(const char* name);

    const std::string path_;
    SV3ConnectionPool pool_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<SV3TunestackDelegate> delegate_;
};

} // namespace platform::medialib
