/*
 * Keeps one media library database usable: validation brings the file up to date when the object
 * is made, and later calls read and write it over pooled connections. Each operation borrows its
 * connection through Checkout, and the write methods pass through performTransaction, which either
 * nests in an open transaction or begins a root and tells the delegate. The sort map and the
 * system playlist names are derived data, stamped in db_properties with the ICU version or
 * language they were made for. Validation compares those stamps with the current values and redoes
 * what differs. Change notifications are separate calls that the writing methods do not make.
 */
#include "platform/medialib/SV3Tunestack.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Uuid.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseException.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3Schema.h"
#include "platform/medialib/SV3SortMap.h"
#include "platform/medialib/SVLog.h"
#include "platform/medialib/sync/QMPObjectIdentifier.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/Preferences.h"

#include <atomic>

namespace platform::medialib {

namespace {

// Both switches are process-wide and atomic, since one thread may set them while another makes a
// library. The validation switch is read once, in the constructor, so setting it has no effect on
// libraries that already exist.
std::atomic<bool> sharedLibraryDisabled{false};
std::atomic<bool> automaticValidationDisabled{false};

constexpr const char* kMediaFolder = "/private/var/mobile/Media/Songvault/";
// This key and the next two hold the stamps of derived data. Renaming one makes the stamp in
// existing files look absent, which forces the work it guards to be done again.
constexpr const char* kSortMapICUVersionKey = "SVSortMapICUVersion";
constexpr const char* kSortMapLanguageKey = "SVSortMapLanguage";
constexpr const char* kSystemPlaylistLanguageKey = "SVSystemPlaylistLanguage";
constexpr const char* kLibraryUIDKey = "SVLibraryUID";
constexpr const char* kSyncLibraryIDKey = "SVSyncLibraryID";
constexpr const char* kSyncGenerationIDKey = "SVSyncGenerationID";

// Gives the first column of the first row. A failed query, an empty result and a stored NULL all
// come back as a null Value, so callers cannot tell them apart.
Value firstValue(SV3DatabaseConnection& connection, const std::string& sql,
                 const SV3DatabaseConnection::Parameters& parameters = {}) {
    auto result = connection.executeQuery(sql, parameters);
    Value value;
    if (result)
        result->enumerateRowsWithBlock([&value](const SV3DatabaseRow& row, size_t, bool* stop) {
            value = row.valueForColumn(0);
            *stop = true;
        });
    return value;
}

// SQLite keeps this number in the file header and starts a new file at 0, so a fresh file counts
// as older than a positive schema version.
int64_t userVersion(SV3DatabaseConnection& connection) {
    return firstValue(connection, "PRAGMA user_version").asInt();
}

// Null when absent, also when the file has no property table yet.
Value property(SV3DatabaseConnection& connection, const std::string& key) {
    return firstValue(connection, "SELECT value FROM db_properties WHERE key = ?", {Value(key)});
}

bool setProperty(SV3DatabaseConnection& connection, const std::string& key, const Value& value) {
    return connection.executeUpdate(
        "INSERT OR REPLACE INTO db_properties (key, value) VALUES (?, ?)", {Value(key), value},
        nullptr);
}

bool propertyIs(SV3DatabaseConnection& connection, const std::string& key,
                const std::string& expected) {
    // An absent or non-string value compares as different, so a file that was never stamped is
    // treated as out of date.
    Value v = property(connection, key);
    return v.isString() && v.asString() == expected;
}

} // namespace

// A connection from the pool for one call, checked in when the call ends.
class SV3Tunestack::Checkout {
public:
    // The pool may hand back no connection, so users of this class test get() before touching the
    // database.
    Checkout(SV3ConnectionPool& pool, bool writes)
        : pool_(pool), connection_(pool.connectionForWriting(writes, true, false)) {}
    ~Checkout() { pool_.checkInDatabaseConnection(connection_); }
    // A copy would check the same connection in a second time when it is destroyed.
    Checkout(const Checkout&) = delete;
    Checkout& operator=(const Checkout&) = delete;
    SV3DatabaseConnection* get() const { return connection_.get(); }

private:
    SV3ConnectionPool& pool_;
    SV3ConnectionPool::ConnectionPtr connection_;
};

std::shared_ptr<SV3Tunestack> SV3Tunestack::initWithPath(const std::string& path) {
    return std::make_shared<SV3Tunestack>(path);
}

// path_ is declared before pool_ in the class, so it is already built when the pool receives it;
// swapping the two members would break that. A validation failure is only logged and the object is
// still made. A caller that must know the outcome has to call coerceValidDatabaseWithError itself.
SV3Tunestack::SV3Tunestack(std::string path) : path_(std::move(path)), pool_(path_) {
    if (automaticValidationDisabled)
        return;
    Error error;
    try {
        if (!coerceValidDatabaseWithError(&error))
            SVLogForCategory(SVLogCategoryGeneral)
                .error("Could not validate database at %{public}s: %{public}s", path_,
                       error.description());
    } catch (const SV3DatabaseException& e) {
        SVLogForCategory(SVLogCategoryGeneral)
            .error("Could not validate database at %{public}s: %{public}s", path_, e.description());
    }
}

SV3Tunestack::~SV3Tunestack() = default;

void SV3Tunestack::disableSharedLibrary() {
    sharedLibraryDisabled = true;
}
bool SV3Tunestack::isSharedLibraryDisabled() {
    return sharedLibraryDisabled;
}
void SV3Tunestack::disableAutomaticDatabaseValidation() {
    automaticValidationDisabled = true;
}
bool SV3Tunestack::isAutomaticDatabaseValidationDisabled() {
    return automaticValidationDisabled;
}

std::string SV3Tunestack::sharedLibraryDatabasePath() {
    return pathForResourceFileOrFolder(SV3ResourceDeviceSharedLibrary);
}

std::vector<std::string> SV3Tunestack::indexSchemaSQL() {
    return SV3Schema::indexStatements();
}

// Resource 13, for example, becomes DevicePath("/private/var/mobile/Media/Songvault/Library.db").
std::string SV3Tunestack::pathForResourceFileOrFolder(int resource) {
    const char* name = nullptr;
    switch (resource) {
    case SV3ResourceDeviceSharedLibrary:
        name = "Library.db";
        break;
    case SV3ResourceFailedArtworkConversions:
        name = "FailedArtworkConversions.plist";
        break;
    case SV3ResourceBackups:
        name = "Backups";
        break;
    case SV3ResourceDiagnostics:
        name = "Diagnostics";
        break;
    default:
        return {};
    }
    return DevicePath(std::string(kMediaFolder) + name);
}

// Only a weak reference is kept, so the caller must hold the delegate for as long as it should be
// told of transactions.
void SV3Tunestack::setDelegate(std::shared_ptr<SV3TunestackDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

std::shared_ptr<SV3TunestackDelegate> SV3Tunestack::delegate() const {
    // The mutex is needed because a weak_ptr may not be read while another thread assigns it. The
    // strong reference returned keeps the delegate alive after the lock is gone.
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

void SV3Tunestack::reconnectToDatabase() {
    pool_.closeAllConnections();
}

// When no connection is available the block is not run, and nothing reports that to the caller.
void SV3Tunestack::databaseConnectionAllowingWrites(bool writes, const ConnectionBlock& block) {
    Checkout checkout(pool_, writes);
    if (checkout.get())
        block(*checkout.get());
}

bool SV3Tunestack::performTransaction(SV3DatabaseConnection& connection,
                                      const TransactionBlock& block) {
    // Inside an open transaction the block simply nests: no identifier is set and the delegate
    // hears nothing, since the outcome belongs to whoever began the root.
    if (connection.isInTransaction())
        return connection.performTransactionWithBlock([&] { return block(connection); });
    // A root the library begins itself: the delegate hears of it under an identifier.
    const bool ownIdentifier = !connection.currentTransactionID();
    // Set before the delegate hears of the beginning and cleared after it hears of the end, so the
    // identifier is in place during both calls. An identifier the connection already carried is
    // left alone.
    if (ownIdentifier)
        connection.setCurrentTransactionID(Uuid::random());
    // Fetched once, so the delegate told of the beginning is also told of the end, even if
    // setDelegate is called in between.
    auto listener = delegate();
    if (listener)
        listener->libraryDidBeginDatabaseTransactionWithConnection(*this, connection);
    bool committed = false;
    try {
        committed = connection.performTransactionWithBlock([&] { return block(connection); });
    } catch (...) {
        // An exception from the block takes the same closing steps as a false answer, then travels
        // on. Without this branch the delegate would be left waiting for an end, and the pooled
        // connection would keep a stale identifier.
        if (listener)
            listener->libraryDidRollbackDatabaseTransactionWithConnection(*this, connection);
        if (ownIdentifier)
            connection.setCurrentTransactionID(std::nullopt);
        throw;
    }
    if (listener) {
        if (committed)
            listener->libraryDidCommitDatabaseTransactionWithConnection(*this, connection);
        else
            listener->libraryDidRollbackDatabaseTransactionWithConnection(*this, connection);
    }
    if (ownIdentifier)
        connection.setCurrentTransactionID(std::nullopt);
    return committed;
}

// False can mean that no connection was available, in which case the block never ran, as well as
// that the transaction did not commit.
bool SV3Tunestack::performDatabaseTransactionWithBlock(const TransactionBlock& block) {
    Checkout checkout(pool_, true);
    return checkout.get() && performTransaction(*checkout.get(), block);
}

bool SV3Tunestack::requiresSchemaOnlyUpdatesOnConnection(SV3DatabaseConnection& connection) {
    return userVersion(connection) < SV3Schema::kCurrentVersion;
}

// Covers the schema check too, so this one test decides whether validation has work. A file at the
// current version whose language stamp says "en" while the device is set to "fr" needs no schema
// update but answers true here.
bool SV3Tunestack::requiresNonSchemaUpdatesOnConnection(SV3DatabaseConnection& connection) {
    const std::string language = currentLanguage();
    return userVersion(connection) < SV3Schema::kCurrentVersion ||
           !propertyIs(connection, kSortMapICUVersionKey, SV3SortMap::icuVersion()) ||
           !propertyIs(connection, kSortMapLanguageKey, language) ||
           !propertyIs(connection, kSystemPlaylistLanguageKey, language);
}

// Must run inside a transaction: a step that fails answers false, and the rollback then takes back
// the earlier ones.
bool SV3Tunestack::bringToCurrentSchema(SV3DatabaseConnection& connection, int64_t version) {
    if (version >= SV3Schema::kCurrentVersion)
        return true;
    for (const auto& statement : SV3Schema::createStatements())
        if (!connection.executeUpdate(statement))
            return false;
    if (!createIndexesOnConnection(connection))
        return false;
    // An identifier is made only when there is none, so a library keeps its UID through later
    // schema updates.
    if (property(connection, kLibraryUIDKey).isNull() &&
        !setProperty(connection, kLibraryUIDKey, Value(Uuid::random().string())))
        return false;
    return connection.executeUpdate("INSERT OR IGNORE INTO db_info (db_pid) VALUES (1)") &&
           connection.executeUpdate("PRAGMA user_version = " +
                                    std::to_string(SV3Schema::kCurrentVersion));
}

bool SV3Tunestack::coerceValidDatabaseWithError(Error* error) {
    Checkout checkout(pool_, true);
    if (!checkout.get()) {
        setError(error, Error::withDescription(SV3DatabaseErrorDomain, SV3DatabaseErrorCannotOpen,
                                               "Could not open the database at " + path_));
        return false;
    }
    SV3DatabaseConnection& connection = *checkout.get();
    const int64_t version = userVersion(connection);
    // Checked before anything is written, so a file of a newer schema is left as it was found.
    if (version > SV3Schema::kCurrentVersion) {
        setError(error, Error::withDescription(SV3DatabaseErrorDomain, SV3DatabaseErrorNewerSchema,
                                               "The database at " + path_ + " has schema version " +
                                                   std::to_string(version) +
                                                   ", newer than this library's " +
                                                   std::to_string(SV3Schema::kCurrentVersion)));
        return false;
    }
    if (!requiresNonSchemaUpdatesOnConnection(connection))
        return true;
    // The order matters: the schema step creates the tables that the later steps read and stamp. A
    // new file at version 0 goes through all three. After a change of language the schema step
    // returns at once, while the sort map and the playlist names are redone. After a change of ICU
    // alone, only the sort map is rebuilt.
    const bool ok = performTransaction(connection, [&](SV3DatabaseConnection& c) {
        const std::string language = currentLanguage();
        return bringToCurrentSchema(c, version) &&
               (propertyIs(c, kSortMapICUVersionKey, SV3SortMap::icuVersion()) &&
                        propertyIs(c, kSortMapLanguageKey, language)
                    ? true
                    : rebuildSortMapOnConnection(c)) &&
               (propertyIs(c, kSystemPlaylistLanguageKey, language) ||
                updatePlaylistNamesOnConnection(c, language));
    });
    if (!ok)
        setError(error,
                 Error(SV3DatabaseErrorDomain, SV3DatabaseErrorUpdateFailed,
                       {{kErrorDescriptionKey, Value("Could not update the database at " + path_)}},
                       std::make_shared<Error>(connection.sqliteError())));
    return ok;
}

// The stamps are written only once the rebuild has succeeded, so a failed one is tried again at
// the next validation. Callers wrap this in a transaction, which keeps the map and its stamps in
// step.
bool SV3Tunestack::rebuildSortMapOnConnection(SV3DatabaseConnection& connection) {
    const std::string language = currentLanguage();
    return SV3SortMap::rebuild(connection, language) &&
           setProperty(connection, kSortMapICUVersionKey, Value(SV3SortMap::icuVersion())) &&
           setProperty(connection, kSortMapLanguageKey, Value(language));
}

// Rebuilds whatever the stamps say, unlike validation, which skips a map that matches.
bool SV3Tunestack::updateSortMap() {
    return performDatabaseTransactionWithBlock(
        [this](SV3DatabaseConnection& c) { return rebuildSortMapOnConnection(c); });
}

// Looks at the ICU stamp alone, so a change of language goes unnoticed here. When it does rebuild,
// the map is made for the current language and both stamps are renewed.
bool SV3Tunestack::validateSortMapUnicodeVersionOnConnection(SV3DatabaseConnection& connection) {
    if (propertyIs(connection, kSortMapICUVersionKey, SV3SortMap::icuVersion()))
        return true;
    SVLogForCategory(SVLogCategoryGeneral)
        .notice("Sort map of %{public}s was made under another ICU; rebuilding it", path_);
    return performTransaction(
        connection, [this](SV3DatabaseConnection& c) { return rebuildSortMapOnConnection(c); });
}

// Stops at the first failure and leaves it to the caller's transaction to undo the indexes already
// made.
bool SV3Tunestack::createIndexesOnConnection(SV3DatabaseConnection& connection) {
    for (const auto& statement : SV3Schema::indexStatements())
        if (!connection.executeUpdate(statement))
            return false;
    return true;
}

bool SV3Tunestack::createIndexes() {
    return performDatabaseTransactionWithBlock(
        [this](SV3DatabaseConnection& c) { return createIndexesOnConnection(c); });
}

bool SV3Tunestack::updatePlaylistNamesOnConnection(SV3DatabaseConnection& connection,
                                                   const std::string& language) {
    for (const auto& row : SV3Schema::systemPlaylistNames()) {
        // The table has rows per language, and the "en" rows serve as the list of playlist kinds,
        // while the name written comes from the requested language. With "fr", the "en" row of a
        // kind leads to one update with that kind's name for "fr". A kind that has no "en" row
        // would not be renamed.
        if (std::string("en") != row.language)
            continue;
        if (!connection.executeUpdate(
                "UPDATE container SET name = ? WHERE distinguished_kind = ?",
                {Value(SV3Schema::systemPlaylistName(row.distinguishedKind, language)),
                 Value(static_cast<long long>(row.distinguishedKind))},
                nullptr))
            return false;
    }
    return setProperty(connection, kSystemPlaylistLanguageKey, Value(language));
}

bool SV3Tunestack::updateSystemPlaylistNamesForCurrentLanguage() {
    return performDatabaseTransactionWithBlock([this](SV3DatabaseConnection& c) {
        return updatePlaylistNamesOnConnection(c, currentLanguage());
    });
}

// Accepts the preference as an array or as a single string, and falls back to "en" for anything
// else, including an array whose first element is not a string. The result is compared whole with
// the stamps, so going from "en-US" to "en-GB" counts as a change.
std::string SV3Tunestack::currentLanguage() {
    Value languages = prefs::copyAppValue("VelbinLanguages", ".GlobalPreferences");
    if (languages.isArray() && !languages.asArray().empty() && languages.asArray()[0].isString())
        return languages.asArray()[0].asString();
    if (languages.isString() && !languages.asString().empty())
        return languages.asString();
    return "en";
}

// Null stands both for an absent key and for having no connection.
Value SV3Tunestack::valueForDatabaseProperty(const std::string& key) {
    Checkout checkout(pool_, false);
    return checkout.get() ? property(*checkout.get(), key) : Value();
}

bool SV3Tunestack::setValueForDatabaseProperty(const Value& value, const std::string& key) {
    return performDatabaseTransactionWithBlock(
        [&](SV3DatabaseConnection& c) { return setProperty(c, key, value); });
}

bool SV3Tunestack::deleteDatabaseProperty(const std::string& key) {
    return performDatabaseTransactionWithBlock([&](SV3DatabaseConnection& c) {
        return c.executeUpdate("DELETE FROM db_properties WHERE key = ?", {Value(key)}, nullptr);
    });
}

uint64_t SV3Tunestack::currentRevision() {
    Checkout checkout(pool_, false);
    if (!checkout.get())
        return 0;
    // MAX over an empty table still yields one row, holding NULL, so the number then rests on how
    // a null Value converts.
    return uint64_t(
        firstValue(*checkout.get(), "SELECT MAX(revision) FROM entity_revision").asInt());
}

std::string SV3Tunestack::libraryUID() {
    Value v = valueForDatabaseProperty(kLibraryUIDKey);
    return v.isString() ? v.asString() : std::string();
}

bool SV3Tunestack::setSyncLibraryID(const std::string& syncLibraryID) {
    return setValueForDatabaseProperty(Value(syncLibraryID), kSyncLibraryIDKey);
}

std::string SV3Tunestack::syncLibraryID() {
    Value v = valueForDatabaseProperty(kSyncLibraryIDKey);
    return v.isString() ? v.asString() : std::string();
}

int64_t SV3Tunestack::syncIdFromStarfoldId(const QMPObjectIdentifier& identifier) {
    // Read once before the loop, as each call queries the database.
    const std::string syncLibrary = syncLibraryID();
    if (syncLibrary.empty())
        return 0;
    int64_t syncId = 0;
    for (size_t i = 0; i < identifier.libraryIdentifiersCount(); ++i) {
        const auto& entry = identifier.libraryIdentifiersAtIndex(i);
        // The loop runs on after a match, so with sync library "A" the entries A=5, B=7, A=9 give
        // 9.
        if (entry->libraryName() == syncLibrary)
            syncId = entry->libraryId();
    }
    return syncId;
}

bool SV3Tunestack::setSyncGenerationID(int64_t generation) {
    return setValueForDatabaseProperty(Value(static_cast<long long>(generation)),
                                       kSyncGenerationIDKey);
}

bool SV3Tunestack::setVelbinIDForUXID(const std::string& velbinID, int64_t uxid) {
    return performDatabaseTransactionWithBlock([&](SV3DatabaseConnection& c) {
        // REPLACE deletes a conflicting row and inserts a new one, so a column not listed here
        // would not keep its old value.
        return c.executeUpdate("INSERT OR REPLACE INTO account (uxid, velbin_id) VALUES (?, ?)",
                               {Value(static_cast<long long>(uxid)), Value(velbinID)}, nullptr);
    });
}

std::optional<std::string> SV3Tunestack::velbinIDForUXID(int64_t uxid) {
    Checkout checkout(pool_, false);
    if (!checkout.get())
        return std::nullopt;
    Value v = firstValue(*checkout.get(), "SELECT velbin_id FROM account WHERE uxid = ?",
                         {Value(static_cast<long long>(uxid))});
    // No connection, no such account and a value that is not a string all give nullopt.
    return v.isString() ? std::optional(v.asString()) : std::nullopt;
}

// The path in the user info lets an observer tell which library a notification is about.
void SV3Tunestack::post(const char* name) {
    notify::postWithUserInfo(name, Dictionary{{"SVDatabasePath", Value(path_)}});
}

void SV3Tunestack::notifyContentsDidChange() {
    post(SVLibraryContentsDidChangeNotification);
}
void SV3Tunestack::notifyEntitiesAddedOrRemoved() {
    post(SVLibraryEntitiesAddedOrRemovedNotification);
}
void SV3Tunestack::notifyKeepLocalStateDidChange() {
    post(SVLibraryKeepLocalStateDidChangeNotification);
}
void SV3Tunestack::notifyLibraryImportDidFinish() {
    post(SVLibraryImportDidFinishNotification);
}

} // namespace platform::medialib
