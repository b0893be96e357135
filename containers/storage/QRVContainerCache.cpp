/*
 * Keeps the metadata records of containers in memory, one dictionary for each user and class, with
 * separate maps for live and transient containers. A dictionary is read from its class root on
 * first use and then kept in step by the add and remove calls. Look-ups take records under
 * cacheLock_, release it, and then check that the metadata file is still there, dropping a record
 * whose file has gone. Changes to live containers are also passed to the sandbox, which maps
 * identifiers to paths. The sandbox follows the cache: a mapping that fails is logged and does not
 * undo the cache change.
 */
#include "containers/storage/QRVContainerCache.h"

#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLog.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/log/Format.h"
#include "platform/sandbox/SandboxUserState.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace crated {

using platform::Error;

namespace {

constexpr const char* kTransientMark = "(transient)";

// Where the sandbox files the mapping of a class. The defaults describe a class it does not
// support, which is an error, unlike a bundle class, which simply has nothing to map.
struct SandboxTarget {
    bool supported = false;
    bool mapped = false; // bundle classes are supported but never mapped
    uint64_t itemType = 0;
    uint32_t userId = 0;
};

// Specific classes are tested before the general per-user test, so a class that met both would
// take its specific item type. For user 501 an app group gives item type 2 under user 501, while a
// system data container gives item type 4 under user 0 whatever user is passed in.
SandboxTarget sandboxTargetFor(QRVContainerContentClass containerClass, uint32_t userId) {
    if (QRVIsBundleClass(containerClass))
        return {true, false, 0, 0};
    if (containerClass == kQRVContainerClassAppGroup)
        return {true, true, 2, userId};
    if (containerClass == kQRVContainerClassDataSystem)
        return {true, true, 4, 0};
    if (containerClass == kQRVContainerClassSystemGroup)
        return {true, true, 8, 0};
    if (QRVIsPerUserClass(containerClass))
        return {true, true, 1, userId};
    return {};
}

const char* mark(bool transient) {
    return transient ? kTransientMark : "";
}

// Not a string: the debug lines of every look-up pass it whether they are written or not.
const char* classPathText(QRVContainerContentClass containerClass) {
    const char* path = QRVClassPath(containerClass);
    return path ? path : "(null)";
}

// "%u-%@" of the user and the class path, made without the formatter.
std::string classKey(uint32_t userId, QRVContainerContentClass containerClass) {
    return std::to_string(userId) + "-" + classPathText(containerClass);
}

// Lets a log or error argument be made from a URL that may be null, without asking a null URL for
// its path.
std::optional<std::string> pathOrNull(const FileURL& url) {
    if (url.isNull())
        return std::nullopt;
    return url.path();
}

std::atomic<QRVContainerCache*>& sharedSlot() {
    // Being local to the function, the slot is ready at its first use, even if that comes from the
    // initialisation of another static object.
    static std::atomic<QRVContainerCache*> slot{nullptr};
    return slot;
}

std::mutex& sharedMutex() {
    // Allocated once and not deleted, so the mutex can still be locked while static objects are
    // being destroyed at exit.
    static auto* m = new std::mutex;
    return *m;
}

// An exception inside an operation becomes error 40; internal builds let it go on up.
template <class R, class Fn>
R catchingExceptions(const char* function, Error* error, R failed, Fn&& body) {
    return QRVCatchingExceptions(function, error, std::move(failed), std::forward<Fn>(body));
}

Error invalidClassError(const char* function, int line, QRVContainerContentClass containerClass) {
    return QRVCreateError(function, line, kQRVErrorDomain, kQRVErrorInvalidCacheInput, nullptr,
                          nullptr, 1, "Invalid Content Class: %ld", (long)containerClass);
}

Error rebuildFailedError(const char* function, int line, uint32_t userId,
                         QRVContainerContentClass containerClass, bool transient,
                         const Error& underlying) {
    // Carries the underlying error along, so the caller sees both which dictionary could not be
    // built and what stopped it, such as a missing class root.
    return QRVCreateError(function, line, kQRVErrorDomain, kQRVErrorCacheRebuildFailed, &underlying,
                          nullptr, 1, "Cache: %u-%@%@: Failed to rebuild", userId,
                          classPathText(containerClass), mark(transient));
}

} // namespace

QRVContainerCache& QRVContainerCache::sharedInstance() {
    // The usual path takes no lock. The acquire load pairs with the release store below, so a
    // thread that sees the pointer also sees the finished object.
    QRVContainerCache* current = sharedSlot().load(std::memory_order_acquire);
    if (current)
        return *current;
    std::lock_guard guard(sharedMutex());
    // Looks again under the mutex, because another thread may have made the instance between the
    // first load and the lock. The mutex already orders this load, so relaxed is enough.
    current = sharedSlot().load(std::memory_order_relaxed);
    if (!current) {
        current = new QRVContainerCache;
        sharedSlot().store(current, std::memory_order_release);
    }
    return *current;
}

void QRVContainerCache::resetSharedInstanceForTesting() {
    std::lock_guard guard(sharedMutex());
    // Only empties the slot. The former instance is not deleted, so references handed out earlier
    // stay valid, and the next sharedInstance call makes a new, empty cache.
    sharedSlot().store(nullptr, std::memory_order_release);
}

// Returns the dictionary for a user and class, building it when it is missing. The caller must
// hold cacheLock_ and use the pointer only while holding it, since it points into the shared map.
// A null result means a user id that does not suit the class, or a failed rebuild.
QRVContainerCache::ClassDictionary*
QRVContainerCache::_getCacheForUserId(uint32_t userId, QRVContainerContentClass containerClass,
                                      bool transient, bool populateSandboxCache, Error* error) {
    if (!userIdValidForClass(containerClass, userId)) {
        platform::setError(error, QRVCreateError(QRV_SITE, kQRVErrorDomain,
                                                 kQRVErrorInvalidCacheInput, nullptr, nullptr, 1,
                                                 "Invalid cache get-userId %u for class %ld",
                                                 userId, (long)containerClass));
        return nullptr;
    }
    auto& map = transient ? transientContainerCache_ : liveContainerCache_;
    // A dictionary already in the map is returned as it is, even when empty. populateSandboxCache
    // therefore matters only to the call that builds it; a later call with true writes no
    // mappings.
    auto found = map.find(ClassKey(userId, containerClass));
    if (found != map.end())
        return &found->second;
    return rebuild(userId, containerClass, transient, populateSandboxCache, error);
}

// Reads a class root into a new dictionary and stores it. Called with cacheLock_ held. On failure
// nothing is stored, so the next look-up tries again.
QRVContainerCache::ClassDictionary*
QRVContainerCache::rebuild(uint32_t userId, QRVContainerContentClass containerClass, bool transient,
                           bool populateSandboxCache, Error* error) {
    const std::string key = classKey(userId, containerClass);
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Rebuilding container class cache: %@%@", key,
           mark(transient));
    FileURL root = QRVGlobalConfiguration::sharedInstance().containerDirectoryURLForUser(
        userId, containerClass, transient);
    if (root.isNull()) {
        // A user the user database does not know has no class root to read.
        platform::setError(error,
                           QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidPath, nullptr,
                                          nullptr, 1, "No class root for user %u, class %llu",
                                          userId, (unsigned long long)containerClass));
        return nullptr;
    }
    // A root that cannot be listed fails the rebuild with the file manager's error. It is not
    // taken for an empty class, which would be cached and hide its containers.
    auto entries = QRVFileManager::defaultManager().urlsForItemsInDirectoryAtURL(root, error);
    if (!entries)
        return nullptr;
    // Transient containers have no sandbox mapping, whatever the caller asked for.
    bool mapSandbox = !transient && populateSandboxCache;
    // The mappings are written once the class is read: a few files instead of two writes for
    // every container.
    platform::sandbox::UserStateBatch sandboxBatch;
    // Filled apart from the shared map and moved in at the end, so an early exit or an exception
    // leaves no half-read dictionary behind.
    ClassDictionary built;
    for (const FileURL& entry : *entries) {
        // A container is a directory; a link or a file in a class root is none.
        if (!entry.hasDirectoryPath())
            continue;
        // The null error means that a directory without valid metadata is passed over quietly. One
        // damaged container does not keep the others of its class out of the cache.
        auto record = QRVMetadata::readAndValidateMetadataAtUrl(entry, userId, true, nullptr);
        if (!record)
            continue;
        built.put(record);
        // The record is already in the dictionary at this point, so a mapping that fails is logged
        // and the container can still be found.
        if (mapSandbox &&
            !setSandboxContainerMappingForUser(userId, record->identifier(), containerClass, entry))
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to set container mapping during create/lookup operation of %@, %llu",
                   record->identifier(), (unsigned long long)containerClass);
    }
    // A failed write of the batch is only logged. The dictionary is still stored, because its
    // contents were read from disk and do not depend on the mappings.
    if (int rc = sandboxBatch.commit())
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to write the container mappings of %@%@ : %d", key, mark(transient), rc);
    auto& map = transient ? transientContainerCache_ : liveContainerCache_;
    // The assignment yields the stored element, so the address returned is that of the dictionary
    // in the map and not of the local one.
    return &(map[ClassKey(userId, containerClass)] = std::move(built));
}

std::vector<QRVContainerCache::ContainerRecord>
QRVContainerCache::inIdentifierOrder(const ClassDictionary& cache) {
    // Works on a copy of the record list, which keeps the dictionary untouched and lets the result
    // outlive the lock. Sorting gives callers an order that does not depend on how the dictionary
    // stores its records.
    std::vector<ContainerRecord> records = cache.records();
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a->identifier() < b->identifier(); });
    return records;
}

// Tells whether the container's metadata file is still there. The two failures have different
// codes: a URL that cannot be formed gives kQRVErrorInvalidCacheInput, a missing file gives
// kQRVErrorCacheStale. liveRecords relies on this difference to decide what to remove, so the
// codes must stay apart.
bool QRVContainerCache::metadataFileExists(const ContainerRecord& record, const FileURL& url,
                                           bool transient, Error* error) {
    FileURL metadataURL = url.URLByAppendingPathComponent(kQRVMetadataFileName);
    if (metadataURL.isNull()) {
        platform::setError(error,
                           QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidCacheInput,
                                          nullptr, nullptr, 1, "Cache: %@%@: nil URL from %@",
                                          classPathText(record->containerClass()), mark(transient),
                                          pathOrNull(url)));
        return false;
    }
    // The disk check is handed over as a function, so presence_ decides whether it has to run for
    // this path.
    if (presence_.isPresent(metadataURL.path(), [&] {
            return QRVFileManager::defaultManager().itemExistsAtURL(metadataURL);
        }))
        return true;
    platform::setError(
        error,
        QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorCacheStale, nullptr, nullptr, 1,
                       "Cache: %@%@: INCONSISTENT-No Metadata at: %@ for "
                       "id: %@, class: %llu",
                       classPathText(record->containerClass()), mark(transient), metadataURL.path(),
                       record->identifier(), (unsigned long long)record->containerClass()));
    return false;
}

// Finds one container by identifier, in the live or the transient map. The record is picked under
// the lock and its file checked after it. A result is either a record whose metadata file was
// found present or null with an error; a container that is not cached gives kQRVErrorNotFound.
QRVContainerCache::ContainerRecord
QRVContainerCache::containerForUser(uint32_t userId, QRVContainerContentClass containerClass,
                                    const std::string& identifier, bool transient, Error* error) {
    return catchingExceptions(__PRETTY_FUNCTION__, error, ContainerRecord(), [&] {
        if (!QRVIsValidContainerClass(containerClass)) {
            platform::setError(error, invalidClassError(QRV_SITE, containerClass));
            return ContainerRecord();
        }
        ContainerRecord record;
        {
            // The lock ends with this block, before the file check and before
            // removeContainerForUser, which takes cacheLock_ itself.
            std::lock_guard guard(cacheLock_);
            Error underlying;
            ClassDictionary* cache =
                _getCacheForUserId(userId, containerClass, transient, true, &underlying);
            if (!cache) {
                platform::setError(error, rebuildFailedError(QRV_SITE, userId, containerClass,
                                                             transient, underlying));
                return ContainerRecord();
            }
            const ContainerRecord* found = cache->find(identifier);
            if (!found) {
                platform::setError(
                    error,
                    QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotFound, nullptr, nullptr,
                                   1, "Cache: %@%@: Container Not Found with ID: %@",
                                   classPathText(containerClass), mark(transient), identifier));
                return ContainerRecord();
            }
            // Copied while the lock is held, because found points into the dictionary and another
            // thread may change that as soon as the lock is released.
            record = *found;
        }
        const FileURL url = record->url();
        // Reported without removing the record; only a missing metadata file leads to removal.
        if (url.isNull()) {
            platform::setError(error, QRVCreateError(QRV_SITE, kQRVErrorDomain,
                                                     kQRVErrorInvalidCacheInput, nullptr, nullptr,
                                                     1, "Cache: %@%@: Invalid URL path string: %@",
                                                     classPathText(containerClass), mark(transient),
                                                     nullptr));
            return ContainerRecord();
        }
        Error stale;
        if (metadataFileExists(record, url, transient, &stale)) {
            QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Cache: %@%@: Found Identifier: %@",
                   classPathText(containerClass), mark(transient), identifier);
            return record;
        }
        Error removal;
        // The file is gone, so the record is dropped, and for a live container its sandbox mapping
        // too. The caller gets the stale error and not the removal's: what matters to it is that
        // the container is not there.
        if (!removeContainerForUser(userId, containerClass, identifier, transient, &removal))
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to remove from cache user: %u, id: %@, class: %llu, transient: %d : %@",
                   userId, identifier, (unsigned long long)containerClass, int(transient), removal);
        platform::setError(error, stale);
        return ContainerRecord();
    });
}

// Finds a container by identifier and UUID together, when the caller does not know whether it is
// live or transient. It answers from the cache without looking at the metadata file, and gives
// null without an error.
QRVContainerCache::ContainerRecord
QRVContainerCache::containerForUser(uint32_t userId, QRVContainerContentClass containerClass,
                                    const std::string& identifier, const std::string& uuidString) {
    std::lock_guard guard(cacheLock_);
    // Live comes first. A map that cannot be built is skipped, so a missing transient root does
    // not hide a live container.
    for (bool transient : {false, true}) {
        ClassDictionary* cache =
            _getCacheForUserId(userId, containerClass, transient, true, nullptr);
        if (!cache)
            continue;
        const ContainerRecord* found = cache->find(identifier);
        // The same identifier may stand in both maps with different UUIDs. A live record with
        // another UUID does not end the search; the transient map is still tried.
        if (!found || (*found)->uuid().string() != uuidString)
            continue;
        (*found)->setTransient(transient);
        return *found;
    }
    return nullptr;
}

// Keeps the records whose metadata file is still present, in the order given, and drops the stale
// ones from the cache. It must be called without cacheLock_, since the removal takes it. The
// result holds a value even when no record is left.
std::optional<std::vector<QRVContainerCache::ContainerRecord>>
QRVContainerCache::liveRecords(uint32_t userId, QRVContainerContentClass containerClass,
                               bool transient, const std::vector<ContainerRecord>& records) {
    std::vector<ContainerRecord> answer;
    for (const auto& record : records) {
        Error missing;
        if (metadataFileExists(record, record->url(), transient, &missing)) {
            QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Cache: %@%@: ALL Found Identifier: %@",
                   classPathText(containerClass), mark(transient), record->identifier());
            answer.push_back(record);
            continue;
        }
        // Only a stale record is removed. One whose URL could not be formed is left out of the
        // answer but stays cached. Of three records, one present, one stale and one with a bad
        // URL, the answer holds one and the cache keeps two.
        if (missing.code() != kQRVErrorCacheStale)
            continue;
        Error removal;
        if (!removeContainerForUser(userId, containerClass, record->identifier(), transient,
                                    &removal))
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to remove from cache user: %u, id: %@, class: %llu, transient: %d : %@",
                   userId, record->identifier(), (unsigned long long)containerClass, int(transient),
                   removal);
    }
    return answer;
}

std::optional<std::vector<QRVContainerCache::ContainerRecord>>
QRVContainerCache::allContainersForUser(uint32_t userId, QRVContainerContentClass containerClass,
                                        bool transient, bool populateSandboxCache, Error* error) {
    using Answer = std::optional<std::vector<ContainerRecord>>;
    // The return type is written out because the lambda returns both std::nullopt and an optional,
    // from which the compiler could not deduce one type.
    return catchingExceptions(__PRETTY_FUNCTION__, error, Answer(), [&]() -> Answer {
        if (!QRVIsValidContainerClass(containerClass)) {
            platform::setError(error, invalidClassError(QRV_SITE, containerClass));
            return std::nullopt;
        }
        std::vector<ContainerRecord> records;
        {
            std::lock_guard guard(cacheLock_);
            Error underlying;
            ClassDictionary* cache = _getCacheForUserId(userId, containerClass, transient,
                                                        populateSandboxCache, &underlying);
            if (!cache) {
                platform::setError(error, rebuildFailedError(QRV_SITE, userId, containerClass,
                                                             transient, underlying));
                return std::nullopt;
            }
            // A sorted copy is taken under the lock. The file checks that follow can be slow for a
            // large class, and the removals need the lock for themselves.
            records = inIdentifierOrder(*cache);
        }
        return liveRecords(userId, containerClass, transient, records);
    });
}

std::optional<std::vector<QRVContainerCache::ContainerRecord>>
QRVContainerCache::allContainersForUser(uint32_t userId, QRVContainerContentClass containerClass,
                                        bool transient, Error* error) {
    // Asks for the sandbox mappings as well, should this call be the one that builds the
    // dictionary.
    return allContainersForUser(userId, containerClass, transient, true, error);
}

// Lists identifiers from the cache alone. Unlike allContainersForUser it does not check the
// metadata files, so it removes nothing and can hold the lock until it returns.
std::optional<std::vector<std::string>> QRVContainerCache::allContainerIdentifiersForUser(
    uint32_t userId, QRVContainerContentClass containerClass, bool transient, Error* error) {
    if (!QRVIsValidContainerClass(containerClass)) {
        platform::setError(error, invalidClassError(QRV_SITE, containerClass));
        return std::nullopt;
    }
    std::lock_guard guard(cacheLock_);
    Error underlying;
    ClassDictionary* cache =
        _getCacheForUserId(userId, containerClass, transient, true, &underlying);
    if (!cache) {
        platform::setError(
            error, rebuildFailedError(QRV_SITE, userId, containerClass, transient, underlying));
        return std::nullopt;
    }
    std::vector<std::string> identifiers;
    for (const auto& record : inIdentifierOrder(*cache))
        identifiers.push_back(record->identifier());
    return identifiers;
}

// Puts a record into the cache under its new URL and, for a live container, maps it in the sandbox
// if updateSandbox is set. True means that the record is cached; the mapping may still have
// failed, which shows only in the log.
bool QRVContainerCache::addContainerMetadata(const ContainerRecord& record, uint32_t userId,
                                             const FileURL& url, bool transient, bool updateSandbox,
                                             Error* error) {
    return catchingExceptions(__PRETTY_FUNCTION__, error, false, [&] {
        // A null record is given class 0 so that the check below can refuse it. The rest of the
        // function uses record without another test and relies on that.
        QRVContainerContentClass containerClass = record ? record->containerClass() : 0;
        if (!QRVIsValidContainerClass(containerClass)) {
            platform::setError(error, QRVCreateError(QRV_SITE, kQRVErrorDomain,
                                                     kQRVErrorInvalidCacheInput, nullptr, nullptr,
                                                     1, "Invalid Metadata Content Class: %lld",
                                                     (long long)containerClass));
            return false;
        }
        if (url.isNull()) {
            platform::setError(error, QRVCreateError(QRV_SITE, kQRVErrorDomain,
                                                     kQRVErrorInvalidCacheInput, nullptr, nullptr,
                                                     1, "Invalid input: URL: %@", nullptr));
            return false;
        }
        {
            std::lock_guard guard(cacheLock_);
            Error underlying;
            // The first use of a class reads its root here, so the dictionary may already hold
            // this container from disk before the record is put in.
            ClassDictionary* cache =
                _getCacheForUserId(userId, containerClass, transient, true, &underlying);
            if (!cache) {
                platform::setError(error, rebuildFailedError(QRV_SITE, userId, containerClass,
                                                             transient, underlying));
                return false;
            }
            // The URL is set before the record goes into the dictionary and under the same lock,
            // so a look-up does not find it there with its former URL.
            record->setUrl(url);
            cache->put(record);
        }
        // Done after the lock is released, so other look-ups do not wait for the sandbox.
        if (!transient && updateSandbox &&
            !setSandboxContainerMappingForUser(userId, record->identifier(), containerClass, url))
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to set container mapping of %@, %llu", record->identifier(),
                   (unsigned long long)containerClass);
        QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Cache: %@%@: Added Identifier: %@",
               classPathText(containerClass), mark(transient), record->identifier());
        return true;
    });
}

// Takes a container out of the cache and clears its sandbox mapping if it is live. Files on disk
// are not touched. The look-ups use this too when they meet a stale record.
bool QRVContainerCache::removeContainerForUser(uint32_t userId,
                                               QRVContainerContentClass containerClass,
                                               const std::string& identifier, bool transient,
                                               Error* error) {
    return catchingExceptions(__PRETTY_FUNCTION__, error, false, [&] {
        if (!QRVIsValidContainerClass(containerClass)) {
            platform::setError(error, invalidClassError(QRV_SITE, containerClass));
            return false;
        }
        {
            std::lock_guard guard(cacheLock_);
            Error underlying;
            // Removal also needs the dictionary and builds it when missing, so it can fail for a
            // class whose root cannot be read.
            ClassDictionary* cache =
                _getCacheForUserId(userId, containerClass, transient, true, &underlying);
            if (!cache) {
                platform::setError(error, rebuildFailedError(QRV_SITE, userId, containerClass,
                                                             transient, underlying));
                return false;
            }
            // The result of the erase is not looked at: an identifier that was not cached also
            // ends in true, and its mapping is cleared all the same.
            cache->erase(identifier);
        }
        // The null URL asks setSandboxContainerMappingForUser to clear the mapping without setting
        // another.
        if (!transient &&
            !setSandboxContainerMappingForUser(userId, identifier, containerClass, FileURL()))
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to remove container mapping of %@, %llu", identifier,
                   (unsigned long long)containerClass);
        QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Cache: %@%@: Removed Identifier: %@",
               classPathText(containerClass), mark(transient), identifier);
        return true;
    });
}

// Sets or clears the sandbox's path for one identifier, always by clearing first. For an app group
// of user 501 with a URL it makes two calls for item type 2, one with a null path and one with the
// new path; with a null URL it makes only the first.
bool QRVContainerCache::setSandboxContainerMappingForUser(uint32_t userId,
                                                          const std::string& identifier,
                                                          QRVContainerContentClass containerClass,
                                                          const FileURL& url) {
    SandboxTarget target = sandboxTargetFor(containerClass, userId);
    if (!target.supported) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Unsupported class for setting sandbox container mapping: %llu",
               (unsigned long long)containerClass);
        return false;
    }
    // Bundle classes count as done, so callers need not tell them apart and no failure is logged
    // for them.
    if (!target.mapped)
        return true;
    // Uses the target's user and not the one passed in, because the mappings of system classes are
    // kept under user 0.
    int rc = platform::sandbox::sandbox_set_user_state_item(target.userId, target.itemType,
                                                            {identifier.c_str(), nullptr});
    // If the former mapping cannot be cleared, the new one is not attempted.
    if (rc != 0) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to remove mapping for user: %u, itemType: %llu, identifier: %s, class: "
               "%llu, path: %s : %d",
               target.userId, (unsigned long long)target.itemType, identifier,
               (unsigned long long)containerClass, nullptr, rc);
        return false;
    }
    // For a removal the work is complete once the mapping is cleared.
    if (url.isNull())
        return true;
    rc = platform::sandbox::sandbox_set_user_state_item(target.userId, target.itemType,
                                                        {identifier.c_str(), url.path().c_str()});
    // The former mapping has already been cleared here, so after this failure the identifier is
    // left without one and the caller gets false.
    if (rc != 0) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to set mapping for user: %u, itemType: %llu, identifier %s, class: %llu, "
               "path: %s : %d",
               target.userId, (unsigned long long)target.itemType, identifier,
               (unsigned long long)containerClass, url.path(), rc);
        return false;
    }
    return true;
}

} // namespace crated
