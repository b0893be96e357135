#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The daemon's one keeper of code-signing information: what each identifier's signature says
// (info dictionary, entitlements, data container class, child bundles, flags), stored in
// "containers.sqlite3". A registration also drives the side effects of an entitlement change:
// groups given up reach the group manager, and a system container no longer claimed is staged.
//
// When the database cannot be opened the mapping still exists, without one: every read
// answers none, false or 0 and every write answers 66, so the entitlement gate (which asks on
// every request) keeps working.
namespace crated {

class QRVCodeSigningEntry;
class QRVSQLiteDB;

class QRVCodeSigningMapping {
public:
    // Made once, on first use, for the library directory of QRVGlobalConfiguration.
    static QRVCodeSigningMapping& sharedInstance();
    // Tests: the next sharedInstance() is made anew under the current device root. The old
    // one is left alive (and its database open), as shared objects are never destroyed.
    static void resetSharedInstanceForTesting();

    // The database "containers.sqlite3" in libraryDirectory (a null URL: none).
    explicit QRVCodeSigningMapping(const platform::fs::FileURL& libraryDirectory);
    ~QRVCodeSigningMapping();
    QRVCodeSigningMapping(const QRVCodeSigningMapping&) = delete;
    QRVCodeSigningMapping& operator=(const QRVCodeSigningMapping&) = delete;

    bool hasDatabase() const { return db_ != nullptr; }
    // Tests: the database itself, or null.
    QRVSQLiteDB* databaseForTesting() const { return db_; }
    // Grows with every change to the stored entries (-1: no database), so a caller can tell
    // that nothing was stored since it last looked.
    int64_t changeCount();

    // Writer lock and queue. info: a dictionary, or null for none (which deletes what is
    // stored); identifier: a string, else 18; options: a dictionary or null. 1 on success,
    // else the code of the error that ended the operation.
    uint64_t processCodeSigningInfo(const platform::Value& info, const platform::Value& identifier,
                                    const platform::Value& options);
    // A client's own entitlements, stored as registered by the caller.
    uint64_t processCallerRegisteredEntitlements(const platform::Dictionary& entitlements,
                                                 const std::string& identifier);
    // External read: none for a placeholder or invalidated entry, or a non-string identifier.
    std::optional<platform::Value>
    getCodeSigningInfoForIdentifier(const platform::Value& identifier);
    uint64_t invalidateCodeSigningInfoForAppsWithoutBundleContainer();
    // The start-up moves from the stores that came before the database, then the app-group
    // reconcile.
    void performAllCodeSigningMigrationAndReconciliation();

    // Reads on the caller's thread under the database lock; safe to call while holding
    // identifier locks or the all-identifiers lock, never from the queue's own work (the lock
    // is not recursive; a second take aborts).
    bool codeSigningInfoExistForIdentifier(const std::string& identifier);
    bool identifierHasCallerRegisteredEntitlements(const std::string& identifier);
    bool identifierHasSystemContainer(const std::string& identifier);
    uint64_t dataContainerTypeForIdentifier(const std::string& identifier);
    // An array of strings, or none.
    std::optional<platform::Value> appGroupIdentifiersForIdentifier(const std::string& identifier);
    // Only identifiers beginning "systemgroup."; an array of strings, or none.
    std::optional<platform::Value>
    systemGroupIdentifiersForIdentifier(const std::string& identifier);
    // The identifier's children, then itself, registered with no info (deleted).
    void removeCodeSigningDictionariesForIdentifierAndItsChildren(const std::string& identifier);
    bool invalidateCodeSigningInfoForIdentifierAndItsChildren(const std::string& identifier,
                                                              platform::Error* error);

    // Each identifier with its group list under key, or under fallBackKey when that one is
    // none or empty; groups is null for none. Runs on the caller's thread, under the database
    // lock; the block must not call back into the mapping.
    using GroupIdsBlock =
        std::function<void(const std::string& identifier, const platform::Value* groups)>;
    void iterateGroupIdsWithKey(const std::string& key,
                                const std::optional<std::string>& fallBackKey,
                                const GroupIdsBlock& block);
    // The same for work already on the code-signing queue, which holds the database lock.
    void iterateGroupIdsWithKeyOnQueue(const std::string& key,
                                       const std::optional<std::string>& fallBackKey,
                                       const GroupIdsBlock& block);

private:
    using EntryPtr = std::shared_ptr<QRVCodeSigningEntry>;

    static std::shared_ptr<QRVCodeSigningMapping>& sharedSlot();
    template <class F> auto syncOnQueue(F&& body);
    template <class F> auto readUnderDatabaseLock(F&& body);
    std::optional<platform::Error> walkGroupIds(const std::string& key,
                                                const std::optional<std::string>& fallBackKey,
                                                const GroupIdsBlock& block);

    uint64_t _onQueue_processCodeSigningInfo(const platform::Value& info,
                                             const std::string& identifier,
                                             const platform::Dictionary& options);
    uint64_t processRegistration(const platform::Value& info, const std::string& identifier,
                                 const platform::Dictionary& options);
    bool isStoredAlready(const platform::Value& info, const std::string& identifier,
                         const platform::Dictionary& options);
    EntryPtr lookUpForRegistration(const std::string& identifier, const std::string& logIdentifier,
                                   uint64_t* code);
    bool stageParent(const std::string& identifier, const platform::Dictionary& options,
                     std::vector<EntryPtr>& entries, std::vector<std::string>& identifiers,
                     uint64_t* code);
    void giveUpSystemContainerIfNeeded(const std::string& identifier,
                                       const platform::Dictionary* newEntitlements);
    void handleGroupChanges(const std::string& identifier,
                            const platform::Dictionary* newEntitlements);
    std::optional<platform::Error>
    _setCodeSigningDictionaryValues(const std::vector<EntryPtr>& entries,
                                    const std::vector<std::string>& identifiers);

    std::optional<platform::Dictionary>
    _onQueue_codeSigningInfoForIdentifier(const std::string& identifier, bool externalRequest);
    std::optional<platform::Dictionary> _onQueue_codeSigningInfoForCodeSigningEntry(
        const EntryPtr& entry, const std::string& identifier, bool externalRequest);
    std::optional<platform::Dictionary> migrateFromBundleContainer(const std::string& identifier);
    std::optional<platform::Dictionary>
    _onQueue_entitlementsForIdentifier(const std::string& identifier);
    bool _onQueue_identifierHasSystemContainer(const std::string& identifier);
    std::optional<platform::Value>
    _onQueue_appGroupIdentifiersForIdentifier(const std::string& identifier);
    std::optional<platform::Value>
    _onQueue_systemGroupIdentifiersForIdentifier(const std::string& identifier);
    EntryPtr storedEntry(const std::string& identifier);
    void _onQueue_removeCodeSigningDictionariesForIdentifierAndItsChildren(
        const std::string& identifier);
    uint64_t _onQueue_invalidateCodeSigningInfoForAppsWithoutBundleContainer();

    // The migrations from older stores (QRVCodeSigningMigrations.cpp).
    void _migrateFromMappingFileToDBIfNecessary();
    void _onQueue_migrateAppGroupIdsFromDataContainersToFile();
    void _onQueue_migrateDataFromLegacyEntitlementsFileToCodeSigningFile();
    void _onQueue_migrateCachedCodeSigningInfoFromBundleContainersToMapping();

    std::shared_ptr<platform::dispatch::Queue> codeSignQueue_;
    // Held by the queue's work throughout and by reads run on their caller's thread. Taken
    // after the all-identifiers and identifier locks, before the cache's (see QRVQueues.h).
    std::mutex databaseLock_;
    std::unique_ptr<QRVSQLiteDB> codeSigningMappingDB_;
    QRVSQLiteDB* db_ = nullptr;
};

// Normalises a group entitlement: a string gives a one-element array, an array of strings is
// taken with duplicates removed; anything else (logged) or nothing gives none.
std::optional<platform::Value>
_copyApplicationGroupEntitlementForIdentifier(const std::string& identifier,
                                              const platform::Dictionary* entitlements,
                                              const std::string& groupKey);

} // namespace crated
