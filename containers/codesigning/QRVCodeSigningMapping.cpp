/*
 * Keeps the mapping from identifiers to code-signing entries in a database and answers what an
 * identifier may claim: its info, its app and system groups, its system container and its data
 * container class. A registration compares the new entry with the stored one, gives up containers
 * and groups that are no longer claimed, and only then writes. Where several locks are needed, the
 * identifiers' writer lock comes first, then the serial queue, then the database lock; most plain
 * reads take the database lock alone. The _onQueue_ methods expect the database lock to be held
 * already and must not call the public ones. An identifier the database does not know may be
 * filled in from its bundle container during a read, so a read can also write.
 */
#include "containers/codesigning/QRVCodeSigningMapping.h"

#include "containers/codesigning/QRVCodeSigningEntry.h"
#include "containers/codesigning/QRVSQLiteDB.h"
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLocks.h"
#include "containers/front/QRVLog.h"
#include "containers/operations/QRVGroupManager.h"
#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "platform/simkernel/KernelFacilities.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <type_traits>

namespace crated {

using platform::Array;
using platform::Dictionary;
using platform::Error;
using platform::Value;
using EntryPtr = std::shared_ptr<QRVCodeSigningEntry>;

static constexpr const char* kCachedCodeSigningInfoKey =
    "com.velbin.Berthkit.CachedCodeSigningInfo";
static constexpr const char* kSystemGroupPrefix = "systemgroup.";
// What a registration without an identifier answers.
static constexpr uint64_t kQRVNoIdentifierResult = 18;

// Callers treat this one error as plain absence and go on; any other look-up error is a real
// failure. Domain and code must both match, as a code has meaning only within its domain.
static bool isNotFound(const Error& error) {
    return error.domain() == kQRVErrorDomain && error.code() == kQRVErrorNoCodeSigningEntry;
}

static bool optionBool(const Dictionary& options, const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->second.isNumber() && it->second.asBool();
}

// Accepts null so that look-ups can be chained without a check in between. The result points into
// the given dictionary and must not outlive it.
static const Dictionary* dictionaryFor(const Dictionary* dictionary, const char* key) {
    if (!dictionary)
        return nullptr;
    auto it = dictionary->find(key);
    return it != dictionary->end() && it->second.isDictionary() ? &it->second.asDictionary()
                                                                : nullptr;
}

static const Dictionary* entitlementsOf(const QRVCodeSigningEntry& entry) {
    return dictionaryFor(entry.codeSigningInfoDictionary(), kQRVCodeSigningEntitlementsKey);
}

// An absent list and an empty one count alike here, which is what makes the second entitlement key
// take over in both cases.
static bool isEmptyList(const std::optional<Value>& list) {
    return !list || list->count() == 0;
}

// Function and line come from the caller through QRV_SITE, so the error names the method that was
// called without a database.
static uint64_t noDatabase(const char* function, int line) {
    return QRVErrorCodeOf(QRVCreateError(function, line, kQRVErrorDomain,
                                         kQRVErrorCodeSigningDatabase, nullptr, nullptr, 1,
                                         "No code signing database to act on"));
}

// Normalises a group entitlement, which may be one string or an array of strings, to an array. No
// value means the entitlement is absent, null or unusable; an empty array in the entitlement stays
// a present, empty result.
std::optional<Value> _copyApplicationGroupEntitlementForIdentifier(const std::string& identifier,
                                                                   const Dictionary* entitlements,
                                                                   const std::string& groupKey) {
    if (!entitlements)
        return std::nullopt;
    auto it = entitlements->find(groupKey);
    if (it == entitlements->end() || it->second.isNull())
        return std::nullopt;
    const Value& value = it->second;
    if (value.isString())
        return Value(Array{value});
    if (!value.isArray()) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Entitlement %@ for %@ does not contain supported types; ignoring.", groupKey,
               identifier);
        return std::nullopt;
    }
    // The set drops duplicates and sorts, so ["b", "a", "b"] comes out as ["a", "b"] whatever
    // order the entitlement used.
    std::set<std::string> unique;
    for (const Value& member : value.asArray()) {
        if (!member.isString()) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Entitlement %@ for %@ contains non-string values; ignoring.", groupKey,
                   identifier);
            // One member of the wrong type discards the whole list, not just that member.
            return std::nullopt;
        }
        unique.insert(member.asString());
    }
    return Value(Array(unique.begin(), unique.end()));
}

// The second key is consulted only when the first yields nothing or an empty list; the two lists
// are not merged.
static std::optional<Value> systemGroupsOf(const std::string& identifier,
                                           const Dictionary* entitlements) {
    auto groups = _copyApplicationGroupEntitlementForIdentifier(identifier, entitlements,
                                                                kQRVSystemGroupsEntitlement);
    if (isEmptyList(groups))
        groups = _copyApplicationGroupEntitlementForIdentifier(
            identifier, entitlements, kQRVSystemGroupContainersEntitlement);
    return groups;
}

static std::mutex& sharedLock() {
    // Allocated once and not freed, so the lock stays usable while other static objects are being
    // destroyed.
    static auto* lock = new std::mutex();
    return *lock;
}

// The returned reference is unguarded: callers hold sharedLock() for as long as they use the slot.
std::shared_ptr<QRVCodeSigningMapping>& QRVCodeSigningMapping::sharedSlot() {
    static auto* slot = new std::shared_ptr<QRVCodeSigningMapping>();
    return *slot;
}

QRVCodeSigningMapping& QRVCodeSigningMapping::sharedInstance() {
    // The constructor runs under this non-recursive mutex on first use, so nothing it calls may
    // come back through sharedInstance.
    std::lock_guard guard(sharedLock());
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<QRVCodeSigningMapping>(
            QRVGlobalConfiguration::sharedInstance().libraryDirectory());
    return *slot;
}

void QRVCodeSigningMapping::resetSharedInstanceForTesting() {
    // Old instances stay alive: a caller may still hold a reference.
    static auto* retired = new std::vector<std::shared_ptr<QRVCodeSigningMapping>>();
    std::lock_guard guard(sharedLock());
    auto& slot = sharedSlot();
    if (slot)
        retired->push_back(std::move(slot));
    slot = nullptr;
}

QRVCodeSigningMapping::QRVCodeSigningMapping(const platform::fs::FileURL& libraryDirectory)
    : codeSigningMappingDB_(QRVSQLiteDB::initWithParentDirectoryURL(libraryDirectory)) {
    // A null db_ means the database could not be opened. The object is still usable: the public
    // methods check db_ first and answer with an error code, an empty result or nothing done.
    db_ = codeSigningMappingDB_.get();
    if (!db_)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to initialize database.");
    else
        _migrateFromMappingFileToDBIfNecessary();
    // The queue is created after the migration has run, so the migration has to work on the
    // database directly and cannot go through syncOnQueue.
    codeSignQueue_ = platform::dispatch::Queue::serial("com.velbin.Hullkeeper.EntitlementQueue");
}

QRVCodeSigningMapping::~QRVCodeSigningMapping() = default;

namespace {

// The database lock is a plain mutex: taking it twice on one thread means a read was reached
// from work that already holds it, and that is reported instead of hanging.
thread_local const std::mutex* tHeldDatabaseLock = nullptr;

// Locks the database for a scope and records in a thread-local which lock this thread holds, so
// that nested use is detected.
class DatabaseGuard {
public:
    explicit DatabaseGuard(std::mutex& lock) : lock_(lock), outer_(tHeldDatabaseLock) {
        // Checked before locking, because locking a std::mutex twice on one thread is undefined
        // and would usually hang.
        if (tHeldDatabaseLock == &lock_) {
            std::fprintf(stderr, "code-signing database lock taken twice on one thread\n");
            std::abort();
        }
        lock_.lock();
        tHeldDatabaseLock = &lock_;
    }
    ~DatabaseGuard() {
        // Goes back to the lock that was recorded before, which matters when work under one
        // mapping's lock uses another mapping: after the inner guard ends, the outer lock is on
        // record again.
        tHeldDatabaseLock = outer_;
        lock_.unlock();
    }
    DatabaseGuard(const DatabaseGuard&) = delete;
    DatabaseGuard& operator=(const DatabaseGuard&) = delete;

private:
    std::mutex& lock_;
    const std::mutex* outer_;
};

} // namespace

// Work of the queue holds the database lock throughout. Callers are off the queue (a sync
// onto the queue one is on is caught); work on it calls the …OnQueue forms instead.
template <class F> auto QRVCodeSigningMapping::syncOnQueue(F&& body) {
    using R = std::invoke_result_t<F&>;
    // A void body has no result to carry out of the block, so it needs its own branch.
    if constexpr (std::is_void_v<R>) {
        codeSignQueue_->sync([&] {
            DatabaseGuard guard(databaseLock_);
            body();
        });
    } else {
        // An optional lets the result type do without a default constructor. It is filled when
        // sync returns, as the block has run by then.
        std::optional<R> result;
        codeSignQueue_->sync([&] {
            // The guard is made inside the block and not before the sync, so the thread that runs
            // the body is the one that holds and records the lock.
            DatabaseGuard guard(databaseLock_);
            result.emplace(body());
        });
        return std::move(*result);
    }
}

// Reads need no hop to the queue: the database lock keeps them apart from the queue's work
// and from each other.
template <class F> auto QRVCodeSigningMapping::readUnderDatabaseLock(F&& body) {
    // The result is built before the guard is released, and the plain auto return type makes it a
    // value and not a reference into guarded state.
    DatabaseGuard guard(databaseLock_);
    return body();
}

// ---- Registration

uint64_t QRVCodeSigningMapping::processCodeSigningInfo(const Value& info, const Value& identifier,
                                                       const Value& options) {
    if (!identifier.isString() || identifier.asString().empty())
        return kQRVNoIdentifierResult;
    // Null info is accepted and means that the identifier's info is to be cleared; any other type
    // that is not a dictionary is refused.
    if (!info.isNull() && !info.isDictionary()) {
        return QRVErrorCodeOf(
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr,
                           1, "Code signing info for %@ is no dictionary: %@", identifier, info));
    }
    if (!db_)
        return noDatabase(QRV_SITE);
    // Options of another type count as none. This local must outlive the sync below, since
    // optionDictionary may refer to it.
    const Dictionary noOptions;
    const Dictionary& optionDictionary =
        options.isDictionary() ? options.asDictionary() : noOptions;
    // Taken before the queue is entered, as in the other methods that need both. Taking it from
    // work on the queue could deadlock with a thread that holds it and waits for the queue.
    QRVAllIdentifiersLock lock(QRVLockMode::Write);
    return syncOnQueue([&] {
        return _onQueue_processCodeSigningInfo(info, identifier.asString(), optionDictionary);
    });
}

uint64_t QRVCodeSigningMapping::processCallerRegisteredEntitlements(const Dictionary& entitlements,
                                                                    const std::string& identifier) {
    const Value info(Dictionary{{kQRVCodeSigningEntitlementsKey, Value(entitlements)}});
    const Value options(Dictionary{{kQRVOptionRegByCaller, Value(true)}});
    // The gate registers on every request; unchanged entitlements, the usual case, would be
    // a registration that writes nothing, so they need neither the writer lock nor the queue.
    if (db_ && !identifier.empty() && readUnderDatabaseLock([&] {
            // Compares against the entry that the full registration would build from the same info
            // and options, so both paths agree on what counts as unchanged.
            return isStoredAlready(info, identifier, options.asDictionary());
        }))
        return kQRVErrorCodeSuccess;
    // The stored entry may have changed since the check above, which does no harm: the full path
    // looks it up again under its own locks.
    return processCodeSigningInfo(info, Value(identifier), options);
}

// The entry a registration without a parent stores.
static EntryPtr registrationEntry(const Value& info, const Dictionary& options) {
    // The invalid flag stays false here, so registering the same info over an entry marked invalid
    // counts as a change and is not skipped.
    auto entry = std::make_shared<QRVCodeSigningEntry>();
    auto dataClass = options.find(kQRVOptionDataContainerClass);
    // A data class that is missing or not a number leaves 0.
    if (dataClass != options.end() && dataClass->second.isNumber())
        entry->setDataContainerClass(dataClass->second.asUInt());
    entry->setRegisteredByCaller(optionBool(options, kQRVOptionRegByCaller));
    entry->setPlaceholder(optionBool(options, kQRVOptionPlaceholderEntitlements));
    if (info.isDictionary())
        entry->setCodeSigningInfo(info);
    return entry;
}

// True when registering info (options without a parent) would leave the database as it is.
bool QRVCodeSigningMapping::isStoredAlready(const Value& info, const std::string& identifier,
                                            const Dictionary& options) {
    Error error;
    EntryPtr stored = db_->codeSigningEntryWithIdentifier(identifier, &error);
    // A failed look-up also gives false, so the caller takes the full path, which looks again and
    // reports the error if it persists.
    return stored && stored->isEqual(*registrationEntry(info, options));
}

uint64_t QRVCodeSigningMapping::_onQueue_processCodeSigningInfo(const Value& info,
                                                                const std::string& identifier,
                                                                const Dictionary& options) {
    // Checked again because removal reaches this method without passing through
    // processCodeSigningInfo.
    if (identifier.empty())
        return kQRVNoIdentifierResult;
    // Exceptions are turned into a result code here, so they do not travel out through the queue's
    // block.
    try {
        return processRegistration(info, identifier, options);
    } catch (...) {
        return QRVErrorCodeOf(QRVErrorForCurrentException(QRV_SITE));
    }
}

// Looks the stored entry up; none with *code set when the look-up failed for another reason
// than there being none.
EntryPtr QRVCodeSigningMapping::lookUpForRegistration(const std::string& identifier,
                                                      const std::string& logIdentifier,
                                                      uint64_t* code) {
    Error error;
    EntryPtr entry = db_->codeSigningEntryWithIdentifier(identifier, &error);
    // Without an entry, *code tells the cases apart: left as it was, nothing is stored; set, the
    // look-up failed and the registration must stop.
    if (entry || isNotFound(error))
        return entry;
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
           "Error retrieving entry from DB with identifier %@ : %@", logIdentifier, error);
    *code = QRVErrorCodeOf(error);
    return nullptr;
}

// Collects the entries to write, the parent's first and then the identifier's own, and writes them
// in one pass at the end. Either may be missing when it would not change.
uint64_t QRVCodeSigningMapping::processRegistration(const Value& info,
                                                    const std::string& identifier,
                                                    const Dictionary& options) {
    std::vector<EntryPtr> entries;
    std::vector<std::string> identifiers;
    uint64_t code = kQRVErrorCodeSuccess;
    EntryPtr stored = lookUpForRegistration(identifier, identifier, &code);
    if (code != kQRVErrorCodeSuccess)
        return code;

    // False comes only with a failure in code; having no parent, or one that lists this child
    // already, is true with nothing staged.
    if (!stageParent(identifier, options, entries, identifiers, &code))
        return code;
    EntryPtr entry = registrationEntry(info, options);

    // An unchanged entry skips the container and group work as well as the write. A parent staged
    // above is still written.
    if (!stored || !stored->isEqual(*entry)) {
        const Dictionary* newEntitlements = entitlementsOf(*entry);
        // Both calls read the old entitlements from the database, so they must come before
        // _setCodeSigningDictionaryValues replaces them.
        giveUpSystemContainerIfNeeded(identifier, newEntitlements);
        handleGroupChanges(identifier, newEntitlements);
        // A blank entry asks the write step for a deletion. With null info and nothing stored, the
        // write step finds neither side present and the registration succeeds without a write.
        if (!info.isDictionary())
            entry = std::make_shared<QRVCodeSigningEntry>();
        entries.push_back(entry);
        identifiers.push_back(identifier);
    }
    if (entries.empty())
        return kQRVErrorCodeSuccess;
    auto error = _setCodeSigningDictionaryValues(entries, identifiers);
    return error ? QRVErrorCodeOf(*error) : kQRVErrorCodeSuccess;
}

bool QRVCodeSigningMapping::stageParent(const std::string& identifier, const Dictionary& options,
                                        std::vector<EntryPtr>& entries,
                                        std::vector<std::string>& identifiers, uint64_t* code) {
    // A missing, mistyped or empty parent option means no parent, which is not an error.
    auto option = options.find(kQRVOptionParentBundleID);
    if (option == options.end() || !option->second.isString() || option->second.asString().empty())
        return true;
    const std::string& parent = option->second.asString();
    EntryPtr parentEntry = lookUpForRegistration(parent, identifier, code);
    if (*code != kQRVErrorCodeSuccess)
        return false;
    if (!parentEntry)
        parentEntry = std::make_shared<QRVCodeSigningEntry>();
    const auto& current = parentEntry->childBundleIdentifiers();
    // The list is copied, and a stored value that is not an array is treated as an empty list.
    Array children = current && current->isArray() ? current->asArray() : Array{};
    const Value child(identifier);
    // Keeps each child listed once: with ["a"] stored, registering "b" stages ["a", "b"], while
    // registering "a" again stages nothing.
    if (std::find(children.begin(), children.end(), child) != children.end())
        return true;
    children.push_back(child);
    parentEntry->setChildBundleIdentifiers(Value(children));
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
           "Staging Child Bundles: %@ for parent ID: %@ by appending: %@",
           *parentEntry->childBundleIdentifiers(), parent, identifier);
    entries.push_back(parentEntry);
    identifiers.push_back(parent);
    return true;
}

// Acts only when the stored entitlements claim a system container and the new ones do not.
// Problems are logged and not returned, so they do not hold up the registration.
void QRVCodeSigningMapping::giveUpSystemContainerIfNeeded(const std::string& identifier,
                                                          const Dictionary* newEntitlements) {
    if (!_onQueue_identifierHasSystemContainer(identifier))
        return;
    // No new entitlements at all, as in a removal, also counts as giving the claim up.
    if (newEntitlements) {
        auto claim = newEntitlements->find(kQRVSystemContainerEntitlement);
        // A claim that is present but false, or not a number, does not keep the container.
        if (claim != newEntitlements->end() && claim->second.isNumber() && claim->second.asBool())
            return;
    }
    Error error;
    auto record = QRVContainerCache::sharedInstance().containerForUser(
        kQRVSystemContainerUserId, kQRVContainerClassDataSystem, identifier, false, &error);
    // Without a record there is no uuid to stage for deletion, so the step ends here.
    if (!record) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to retrieve system container %@: %@",
               identifier, error);
        return;
    }
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
           "Deleting system container for ID: %@ because it is no longer in the entitlements",
           identifier);
    uint64_t code = kQRVErrorCodeSuccess;
    // The writer lock is held already.
    QRVClientConnection::sharedClientConnection()->stageForDeleteContainersWithUsers(
        Array{Value(uint64_t(kQRVSystemContainerUserId))}, Array{Value(record->uuid())},
        Array{Value(identifier)}, Array{Value(uint64_t(kQRVContainerClassDataSystem))}, false,
        &code);
    if (code != kQRVErrorCodeSuccess)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to destroy system container with identifier %@: %llu", identifier, code);
}

// Before the new info is written, so the group manager still counts the old entitlements.
void QRVCodeSigningMapping::handleGroupChanges(const std::string& identifier,
                                               const Dictionary* newEntitlements) {
    // The database lock is held while the group manager runs. It gets *this so that it can walk
    // the entries through iterateGroupIdsWithKeyOnQueue; iterateGroupIdsWithKey would take the
    // lock a second time and abort.
    auto& groups = QRVGroupManager::defaultManager();
    auto newAppGroups = _copyApplicationGroupEntitlementForIdentifier(
        identifier, newEntitlements, kQRVApplicationGroupsEntitlement);
    auto oldAppGroups = _onQueue_appGroupIdentifiersForIdentifier(identifier);
    // Old and new lists are handed over whole, with null for a side that has no usable
    // entitlement. Only when both sides lack one is there nothing to compare.
    if (newAppGroups || oldAppGroups)
        groups.handleChangeFromOldGroupContainerIdsOnCodeSigningQueue(
            *this, oldAppGroups ? &oldAppGroups->asArray() : nullptr,
            newAppGroups ? &newAppGroups->asArray() : nullptr, QRVGroupManager::kAppGroups);
    // The key is chosen for each side separately, so info that moves its groups from one system
    // group key to the other still compares as old against new groups.
    auto newSystemGroups = systemGroupsOf(identifier, newEntitlements);
    auto oldSystemGroups = _onQueue_systemGroupIdentifiersForIdentifier(identifier);
    if (newSystemGroups || oldSystemGroups)
        groups.handleChangeFromOldGroupContainerIdsOnCodeSigningQueue(
            *this, oldSystemGroups ? &oldSystemGroups->asArray() : nullptr,
            newSystemGroups ? &newSystemGroups->asArray() : nullptr,
            QRVGroupManager::kSystemGroups);
}

std::optional<Error> QRVCodeSigningMapping::_setCodeSigningDictionaryValues(
    const std::vector<EntryPtr>& entries, const std::vector<std::string>& identifiers) {
    // Entries and identifiers belong together by position, so lists of different length are
    // refused before anything is written.
    if (entries.size() != identifiers.size()) {
        return QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorMappingLengthMismatch, nullptr,
                              nullptr, 1,
                              "Can't act on an invalid input: values count: %ld, IDs count: %ld",
                              long(entries.size()), long(identifiers.size()));
    }
    // Holds the latest write failure. If position 0 fails and position 1 succeeds, the result is
    // the error of position 0; if both fail, it is that of position 1.
    std::optional<Error> kept;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& identifier = identifiers[i];
        Error lookUpError;
        // Looked up again and not passed in: the entitlement reads made during a registration may
        // have moved info from a bundle container into the database since the first look-up.
        EntryPtr stored = db_->codeSigningEntryWithIdentifier(identifier, &lookUpError);
        if (!stored && !isNotFound(lookUpError)) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Error retrieving entry from DB with identifier %@ : %@", identifier,
                   lookUpError);
            // A failed look-up ends the whole pass, unlike a failed write. Positions already
            // written stay written.
            return lookUpError;
        }
        // A failed write is kept even when a later position has nothing stored, so the
        // caller never hears success for a list that was not all written.
        const EntryPtr& given = entries[i];
        // Only an info dictionary makes an entry present; flags, data class or children alone do
        // not.
        const bool givenPresent = given && given->codeSigningInfoDictionary();
        // Skips positions with nothing to do: nothing given and nothing stored, or given equal to
        // stored. What remains is a write when info is given and a deletion when only a stored
        // entry exists.
        if ((!givenPresent && !stored) || (givenPresent && stored && given->isEqual(*stored)))
            continue;
        Error writeError;
        if (givenPresent) {
            if (db_->addCodeSigningEntry(given.get(), identifier, &writeError)) {
                QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
                       "Set Code Signing Mapping for ID: %@ : %@", identifier,
                       given->description());
                continue;
            }
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to write code signing info to DB for %@ : %@", identifier, writeError);
            kept = writeError;
            // Later positions are still tried after a failed write.
            continue;
        }
        if (db_->deleteCodeSigningEntryWithIdentifier(identifier, &writeError)) {
            QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
                   "Deleted Code Signing Mapping for ID: %@", identifier);
            continue;
        }
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to delete code signing info from DB for %@ : %@", identifier, writeError);
        kept = writeError;
    }
    return kept;
}

// ---- Reads

std::optional<Dictionary>
QRVCodeSigningMapping::_onQueue_codeSigningInfoForIdentifier(const std::string& identifier,
                                                             bool externalRequest) {
    Error error;
    EntryPtr entry = db_->codeSigningEntryWithIdentifier(identifier, &error);
    // Absence is let through with a null entry, which the next step takes as the cue to look in
    // the bundle container.
    if (!entry && !isNotFound(error)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Error retrieving entry from DB with identifier %@ : %@", identifier, error);
        return std::nullopt;
    }
    return _onQueue_codeSigningInfoForCodeSigningEntry(entry, identifier, externalRequest);
}

std::optional<Dictionary> QRVCodeSigningMapping::_onQueue_codeSigningInfoForCodeSigningEntry(
    const EntryPtr& entry, const std::string& identifier, bool externalRequest) {
    if (!entry)
        return migrateFromBundleContainer(identifier);
    // Outside requests do not see placeholder or invalidated info. Internal ones do, so a
    // registration can still tell which groups and containers the old entry claimed.
    if (externalRequest && (entry->isPlaceholder() || entry->isInvalid()))
        return std::nullopt;
    // An entry that is stored without usable info ends here; the bundle container is consulted
    // only for identifiers with no entry.
    const Dictionary* info = entry->codeSigningInfoDictionary();
    if (!info)
        return std::nullopt;
    return *info;
}

// An identifier the database does not know may still have info cached in the metadata of its
// application bundle container, from before the database.
std::optional<Dictionary>
QRVCodeSigningMapping::migrateFromBundleContainer(const std::string& identifier) {
    auto record = QRVContainerCache::sharedInstance().containerForUser(
        kQRVInstallerUserId, kQRVContainerClassBundleApplication, identifier, false, nullptr);
    // Held in a local because cached points into it until the copy below is made.
    const auto recordInfo = record ? record->info() : nullptr;
    if (!recordInfo)
        return std::nullopt;
    const Dictionary* cached = dictionaryFor(recordInfo.get(), kCachedCodeSigningInfoKey);
    if (!cached)
        return std::nullopt;
    QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
           "Migrating code signing info from bundle container upon request for %@", identifier);
    Dictionary info = *cached;
    auto entitlements = info.find(kQRVCachedEntitlementsKey);
    // The cached form keeps entitlements under "Entitlements", while the rest of this code reads
    // the full key. The value is stored under the full key as well, replacing one already there,
    // and the old key stays.
    if (entitlements != info.end())
        info.insert_or_assign(kQRVCodeSigningEntitlementsKey, entitlements->second);
    // The info came from an application's bundle container, so the entry gets the application data
    // class.
    const QRVCodeSigningEntry entry(info, kQRVContainerClassDataApplication);
    Error error;
    // A failed write is only logged and the info is still returned. As the identifier then has no
    // entry, a later request tries the migration again.
    if (!db_->addCodeSigningEntry(&entry, identifier, &error))
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to write code signing info to DB for %@ : %@", identifier, error);
    return info;
}

std::optional<Dictionary>
QRVCodeSigningMapping::_onQueue_entitlementsForIdentifier(const std::string& identifier) {
    // Asks as an internal request, so placeholder and invalidated entries still yield their
    // entitlements.
    auto info = _onQueue_codeSigningInfoForIdentifier(identifier, false);
    const Dictionary* entitlements =
        dictionaryFor(info ? &*info : nullptr, kQRVCodeSigningEntitlementsKey);
    if (!entitlements)
        return std::nullopt;
    // Returns a copy, because the pointer refers to info, which ends with this call.
    return *entitlements;
}

bool QRVCodeSigningMapping::_onQueue_identifierHasSystemContainer(const std::string& identifier) {
    auto entitlements = _onQueue_entitlementsForIdentifier(identifier);
    if (!entitlements)
        return false;
    auto claim = entitlements->find(kQRVSystemContainerEntitlement);
    // The claim must be a number that is true; its mere presence is not enough.
    return claim != entitlements->end() && claim->second.isNumber() && claim->second.asBool();
}

std::optional<Value>
QRVCodeSigningMapping::_onQueue_appGroupIdentifiersForIdentifier(const std::string& identifier) {
    auto entitlements = _onQueue_entitlementsForIdentifier(identifier);
    return _copyApplicationGroupEntitlementForIdentifier(
        identifier, entitlements ? &*entitlements : nullptr, kQRVApplicationGroupsEntitlement);
}

std::optional<Value>
QRVCodeSigningMapping::_onQueue_systemGroupIdentifiersForIdentifier(const std::string& identifier) {
    auto entitlements = _onQueue_entitlementsForIdentifier(identifier);
    auto groups = systemGroupsOf(identifier, entitlements ? &*entitlements : nullptr);
    if (!groups)
        return std::nullopt;
    // Only names that start with the prefix are kept: ["systemgroup.a", "b"] gives
    // ["systemgroup.a"]. If none qualifies, the result is a present but empty array, distinct from
    // having no entitlement.
    Array prefixed;
    for (const Value& group : groups->asArray()) {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix without scanning the string. Members are known to be strings from the normalising
        // step.
        if (group.asString().rfind(kSystemGroupPrefix, 0) == 0) {
            prefixed.push_back(group);
            continue;
        }
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "System group ID %@ does not have proper prefix, ignoring.", group);
    }
    return Value(std::move(prefixed));
}

// Reads the database only. Unlike the info look-up, it does not fall back to the bundle container
// and writes nothing.
EntryPtr QRVCodeSigningMapping::storedEntry(const std::string& identifier) {
    Error error;
    EntryPtr entry = db_->codeSigningEntryWithIdentifier(identifier, &error);
    if (!entry && !isNotFound(error))
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Error retrieving entry from DB with identifier %@ : %@", identifier, error);
    return entry;
}

std::optional<Value>
QRVCodeSigningMapping::getCodeSigningInfoForIdentifier(const Value& identifier) {
    if (!db_ || !identifier.isString())
        return std::nullopt;
    // Takes the same locks in the same order as a registration, so it does not run in the middle
    // of one.
    QRVAllIdentifiersLock lock(QRVLockMode::Write);
    // Asks as an outside request, so an entry that is a placeholder or invalid gives no value even
    // though its info is stored.
    auto info = syncOnQueue(
        [&] { return _onQueue_codeSigningInfoForIdentifier(identifier.asString(), true); });
    if (!info)
        return std::nullopt;
    return Value(std::move(*info));
}

int64_t QRVCodeSigningMapping::changeCount() {
    // A count of -1 stands for having no database.
    if (!db_)
        return -1;
    return readUnderDatabaseLock([&] { return db_->changeCount(); });
}

bool QRVCodeSigningMapping::codeSigningInfoExistForIdentifier(const std::string& identifier) {
    if (!db_)
        return false;
    // Asks as an internal request: an invalidated entry with info still exists here, while
    // getCodeSigningInfoForIdentifier gives nothing for it. Info found only in a bundle container
    // also counts and is written to the database on the way.
    return readUnderDatabaseLock(
        [&] { return _onQueue_codeSigningInfoForIdentifier(identifier, false).has_value(); });
}

bool QRVCodeSigningMapping::identifierHasCallerRegisteredEntitlements(
    const std::string& identifier) {
    if (!db_)
        return false;
    return readUnderDatabaseLock([&] {
        EntryPtr entry = storedEntry(identifier);
        // No entry and a failed look-up both answer false; storedEntry has logged the failure.
        return entry && entry->isRegisteredByCaller();
    });
}

bool QRVCodeSigningMapping::identifierHasSystemContainer(const std::string& identifier) {
    if (!db_)
        return false;
    return readUnderDatabaseLock([&] { return _onQueue_identifierHasSystemContainer(identifier); });
}

uint64_t QRVCodeSigningMapping::dataContainerTypeForIdentifier(const std::string& identifier) {
    if (!db_)
        return 0;
    return readUnderDatabaseLock([&] {
        EntryPtr entry = storedEntry(identifier);
        // The answer 0 covers no entry, a failed look-up and a stored class of 0 alike.
        return entry ? entry->dataContainerClass() : uint64_t(0);
    });
}

std::optional<Value>
QRVCodeSigningMapping::appGroupIdentifiersForIdentifier(const std::string& identifier) {
    if (!db_)
        return std::nullopt;
    return readUnderDatabaseLock(
        [&] { return _onQueue_appGroupIdentifiersForIdentifier(identifier); });
}

std::optional<Value>
QRVCodeSigningMapping::systemGroupIdentifiersForIdentifier(const std::string& identifier) {
    if (!db_)
        return std::nullopt;
    // An empty array here means that system groups were claimed but none had the required prefix;
    // no value means there was no usable claim.
    return readUnderDatabaseLock(
        [&] { return _onQueue_systemGroupIdentifiersForIdentifier(identifier); });
}

// ---- Removal and invalidation

void QRVCodeSigningMapping::removeCodeSigningDictionariesForIdentifierAndItsChildren(
    const std::string& identifier) {
    if (!db_)
        return;
    syncOnQueue(
        [&] { _onQueue_removeCodeSigningDictionariesForIdentifierAndItsChildren(identifier); });
}

void QRVCodeSigningMapping::_onQueue_removeCodeSigningDictionariesForIdentifierAndItsChildren(
    const std::string& identifier) {
    Error error;
    auto children = db_->childIdentifiersForParentIdentifier(identifier, &error);
    // Having no children on record is normal and the identifier itself is still removed. After a
    // real failure nothing is removed, since the children would be left out.
    if (!children && !isNotFound(error)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Error retrieving child bundles ids from DB with identifier %@ : %@", identifier,
               error);
        return;
    }
    std::vector<std::string> all = children.value_or(std::vector<std::string>{});
    all.push_back(identifier);
    for (const std::string& each : all) {
        // Null info without options goes through the registration path, so each identifier also
        // gives up its system container and groups before its entry is deleted, and no parent is
        // staged.
        const uint64_t code = _onQueue_processCodeSigningInfo(Value(), each, Dictionary{});
        // A failure is logged and the remaining identifiers are still processed.
        if (code != kQRVErrorCodeSuccess)
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to clear entitlements for %@ : %llu", each, code);
    }
}

bool QRVCodeSigningMapping::invalidateCodeSigningInfoForIdentifierAndItsChildren(
    const std::string& identifier, Error* error) {
    if (!db_) {
        // The caller gets the error through the out parameter as well as false; the code
        // noDatabase returns is not needed here.
        setError(error, Error(kQRVErrorDomain, kQRVErrorCodeSigningDatabase));
        noDatabase(QRV_SITE);
        return false;
    }
    return syncOnQueue(
        [&] { return db_->invalidateCodeSigningForIdentifierAndAllChildren(identifier, error); });
}

uint64_t QRVCodeSigningMapping::invalidateCodeSigningInfoForAppsWithoutBundleContainer() {
    if (!db_)
        return noDatabase(QRV_SITE);
    QRVAllIdentifiersLock lock(QRVLockMode::Write);
    return syncOnQueue(
        [&] { return _onQueue_invalidateCodeSigningInfoForAppsWithoutBundleContainer(); });
}

// One container in any of the three bundle classes is enough, and the search stops at the first.
static bool hasBundleContainer(const std::string& identifier) {
    for (QRVContainerContentClass bundleClass :
         {kQRVContainerClassBundleApplication, kQRVContainerClassBundleAddonKitPlugin,
          kQRVContainerClassBundleVPNPlugin}) {
        if (QRVContainerCache::sharedInstance().containerForUser(kQRVInstallerUserId, bundleClass,
                                                                 identifier, false, nullptr))
            return true;
    }
    return false;
}

uint64_t QRVCodeSigningMapping::_onQueue_invalidateCodeSigningInfoForAppsWithoutBundleContainer() {
    auto walkError = db_->enumerateIdentifiersAndCodeSigningInfoUsingBlock(
        [&](const std::string& identifier, const EntryPtr& entry) {
            // Entries registered by a caller are left as they are even without a bundle container;
            // the test comes first, so they cost no cache look-up.
            if (entry->isRegisteredByCaller() || hasBundleContainer(identifier))
                return;
            Error error;
            // An entry that cannot be invalidated neither stops the walk nor changes the returned
            // code, which reflects only the walk itself.
            if (!db_->invalidateCodeSigningWithIdentifier(identifier, &error))
                QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorCodeSigningDatabase, &error,
                               nullptr, 1, "Failed to invalidate code signing info for %@ : %@",
                               identifier, error);
        });
    if (!walkError)
        return kQRVErrorCodeSuccess;
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
           "Failed to enumerate containers when invalidating code signing info: %@", *walkError);
    return QRVErrorCodeOf(*walkError);
}

// ---- Group lists and start-up

std::optional<Error>
QRVCodeSigningMapping::walkGroupIds(const std::string& key,
                                    const std::optional<std::string>& fallBackKey,
                                    const GroupIdsBlock& block) {
    // Calls the block for each entry the walk delivers, including those without a usable group
    // list, so a block must accept null. It runs with the database lock held, so it must not call
    // this class's public reads.
    return db_->enumerateIdentifiersAndCodeSigningInfoUsingBlock([&](const std::string& identifier,
                                                                     const EntryPtr& entry) {
        const Dictionary* entitlements = entitlementsOf(*entry);
        auto groups = _copyApplicationGroupEntitlementForIdentifier(identifier, entitlements, key);
        // The second key is tried only when one was given and the first yields nothing or an empty
        // list.
        if (fallBackKey && isEmptyList(groups))
            groups = _copyApplicationGroupEntitlementForIdentifier(identifier, entitlements,
                                                                   *fallBackKey);
        // The list is a local of this step, so the block has to copy whatever it wants to keep.
        block(identifier, groups ? &*groups : nullptr);
    });
}

void QRVCodeSigningMapping::iterateGroupIdsWithKey(const std::string& key,
                                                   const std::optional<std::string>& fallBackKey,
                                                   const GroupIdsBlock& block) {
    if (!db_)
        return;
    // Under the database lock: the walk shares the connection's prepared statements.
    auto walkError = readUnderDatabaseLock([&] { return walkGroupIds(key, fallBackKey, block); });
    // A failed walk is only logged. The caller is not told, and blocks already called are not
    // undone.
    if (walkError)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to enumerate code signing info: %@",
               *walkError);
}

void QRVCodeSigningMapping::iterateGroupIdsWithKeyOnQueue(
    const std::string& key, const std::optional<std::string>& fallBackKey,
    const GroupIdsBlock& block) {
    // Work on the queue already holds the database lock, which is why the walk below takes none;
    // from anywhere else it would run unguarded.
    platform::dispatch::assertOnQueue(codeSignQueue_);
    if (!db_)
        return;
    if (auto walkError = walkGroupIds(key, fallBackKey, block))
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to enumerate code signing info: %@",
               *walkError);
}

// Without the database every group would count no claimant, so nothing is reconciled then.
void QRVCodeSigningMapping::performAllCodeSigningMigrationAndReconciliation() {
    if (!db_) {
        noDatabase(QRV_SITE);
        return;
    }
    // Writer lock first, then the queue, the same order as a registration.
    QRVAllIdentifiersLock lock(QRVLockMode::Write);
    syncOnQueue([&] {
        // All steps share one block on the queue, so no registration comes between them. The
        // reconciliation is last, so it counts claimants after these steps have had their effect
        // on the database.
        _onQueue_migrateAppGroupIdsFromDataContainersToFile();
        _onQueue_migrateDataFromLegacyEntitlementsFileToCodeSigningFile();
        _onQueue_migrateCachedCodeSigningInfoFromBundleContainersToMapping();
        uint32_t flags = 0;
        // If the flags cannot be read, the device is treated as single-user and the reconciliation
        // runs.
        const bool queried =
            platform::simkernel::hostGetMultiuserConfigFlags(&flags) == kDKReturnSuccess;
        // On a multi-user device the reboot set-up reconciles instead.
        if (!queried || (flags & platform::simkernel::kMultiuserModeFlag) == 0)
            QRVGroupManager::defaultManager().reconcileGroupContainersOfTypeOnCodeSigningQueue(
                *this, QRVGroupManager::kAppGroups);
    });
}

} // namespace crated
