#include "containers/operations/QRVContainerInfo.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLocks.h"
#include "containers/front/QRVLog.h"
#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVSystemContainerACLs.h"
#include "containers/storage/QRVWhitelist.h"

namespace crated {

using platform::Error;
using platform::Value;

namespace {

using Record = std::shared_ptr<QRVMetadata>;

int64_t signedClass(QRVContainerContentClass containerClass) {
    return static_cast<int64_t>(containerClass);
}

bool checkArguments(uint32_t userId, const Value& uuid, QRVContainerContentClass containerClass,
                    Error* error) {
    if (uuid.isUuid() && QRVIsValidContainerClass(containerClass))
        return true;
    *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr,
                            1, "Can't act on an invalid object: userId: %u, UUID: %@, Class: %ld",
                            userId, uuid, signedClass(containerClass));
    return false;
}

Record findContainer(uint32_t userId, const std::string& uuidString, const std::string& identifier,
                     QRVContainerContentClass containerClass, Error* error) {
    Record record = QRVContainerCache::sharedInstance().containerForUser(userId, containerClass,
                                                                         identifier, uuidString);
    if (!record)
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotFound, nullptr, nullptr, 1,
                                "No Container with userId: %u UUID: %@, identifier: %@, Class: %ld",
                                userId, uuidString, identifier, signedClass(containerClass));
    return record;
}

bool storeInfoValue(const Value& value, const std::string& key, const Record& record,
                    Error* error) {
    const auto current = record->info();
    platform::Dictionary info = current ? *current : platform::Dictionary{};
    if (value.isNull())
        info.erase(key);
    else
        info[key] = value;
    record->setInfo(std::move(info));
    if (!record->writeMetadataToDiskWithError(error))
        return false;
    Error step;
    if (QRVContainerCache::sharedInstance().addContainerMetadata(
            record, record->uid(), record->url(), record->transient(), false, &step))
        return true;
    *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorCacheAddFailed, &step, nullptr, 1,
                            "Failed to add to cache: %@, url: %@, transient: %d",
                            Value(record->metadataDictionary()), record->url().path(), 0);
    return false;
}

bool regenerate(uint32_t userId, const std::string& uuidString, const std::string& identifier,
                QRVContainerContentClass containerClass, Error* error) {
    Record record = findContainer(userId, uuidString, identifier, containerClass, error);
    if (!record)
        return false;
    QRVAllIdentifiersLock lock(QRVLockMode::Write);
    const FileURL old = FileURL::fileURLWithPath(record->url().path(), true);
    const std::string name = old.lastPathComponent();
    if (!platform::Uuid::parse(name)) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr, 1,
            "Non-UUID last path component: %@ for identifier: %@, userId: %u, Class: %ld", name,
            identifier, userId, signedClass(containerClass));
        return false;
    }
    const FileURL fresh = old.URLByDeletingLastPathComponent().URLByAppendingPathComponent(
        platform::Uuid::random().string(), true);
    Error step;
    if (!QRVFileManager::defaultManager().moveItemAtURL(old, fresh, &step)) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorRenameToUUIDFailed, &step,
                                nullptr, 1, "Failed to move dir: %@ to new UUID dir: %@",
                                old.path(), fresh.path());
        return false;
    }
    if (QRVContainerCache::sharedInstance().addContainerMetadata(record, record->uid(), fresh,
                                                                 record->transient(), true, &step))
        return true;
    *error =
        QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorCacheAddFailed, &step, nullptr, 1,
                       "Failed to add to cache: %@, url: %@, transient: %d",
                       Value(record->metadataDictionary()), fresh.path(), int(record->transient()));
    return false;
}

} // namespace

void QRVContainerInfo::setInfoValue(QRVClientConnection&, const Value& value, const Value& key,
                                    uint32_t userId, const Value& uuid,
                                    const std::string& identifier,
                                    QRVContainerContentClass containerClass, bool useLocking,
                                    uint64_t* error) {
    Error made;
    if (!checkArguments(userId, uuid, containerClass, &made)) {
        QRVSetErrorCode(error, made);
        return;
    }
    if (!key.isString()) {
        QRVSetErrorCode(error,
                        QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArgument, nullptr,
                                       nullptr, 1, "Can't set nil or non-JXString key: %@", key));
        return;
    }
    const std::string uuidString = uuid.asUuid().string();
    QRVIdentifierLock lock(uuidString, QRVLockMode::Write, useLocking);
    Record record = findContainer(userId, uuidString, identifier, containerClass, &made);
    if (!record || !storeInfoValue(value, key.asString(), record, &made))
        QRVSetErrorCode(error, made);
}

std::optional<Value> QRVContainerInfo::infoValueForKey(QRVClientConnection&, const Value& key,
                                                       uint32_t userId, const Value& uuid,
                                                       const std::string& identifier,
                                                       QRVContainerContentClass containerClass,
                                                       bool useLocking, uint64_t* error) {
    Error made;
    if (!checkArguments(userId, uuid, containerClass, &made)) {
        QRVSetErrorCode(error, made);
        return std::nullopt;
    }
    if (!key.isString()) {
        QRVSetErrorCode(error,
                        QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArgument, nullptr,
                                       nullptr, 1, "Can't get nil or non-JXString key: %@", key));
        return std::nullopt;
    }
    const std::string uuidString = uuid.asUuid().string();
    QRVIdentifierLock lock(uuidString, QRVLockMode::Read, useLocking);
    Record record = findContainer(userId, uuidString, identifier, containerClass, &made);
    if (!record) {
        QRVSetErrorCode(error, made);
        return std::nullopt;
    }
    if (const auto info = record->info()) {
        auto it = info->find(key.asString());
        if (it != info->end())
            return it->second;
    }
    QRVSetErrorCode(error, QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNoInfoValue, nullptr,
                                          nullptr, 0, "Didn't find info value for key: %@", key));
    return std::nullopt;
}

std::shared_ptr<QRVMetadata>
QRVContainerInfo::metadataForUser(QRVClientConnection&, uint32_t userId, const Value& uuid,
                                  const std::string& identifier,
                                  QRVContainerContentClass containerClass, uint64_t* error) {
    Error made;
    if (!checkArguments(userId, uuid, containerClass, &made)) {
        QRVSetErrorCode(error, made);
        return nullptr;
    }
    try {
        const std::string uuidString = uuid.asUuid().string();
        QRVIdentifierLock lock(uuidString, QRVLockMode::Read);
        if (Record record = findContainer(userId, uuidString, identifier, containerClass, &made))
            return record;
    } catch (...) {
        made = QRVErrorForCurrentException(QRV_SITE);
    }
    QRVSetErrorCode(error, made);
    return nullptr;
}

void QRVContainerInfo::recreateDefaultStructureForUser(QRVClientConnection& client, uint32_t userId,
                                                       const Value& uuid,
                                                       const std::string& identifier,
                                                       QRVContainerContentClass containerClass,
                                                       uint64_t* error) {
    Error made;
    if (!checkArguments(userId, uuid, containerClass, &made)) {
        QRVSetErrorCode(error, made);
        return;
    }
    const std::string uuidString = uuid.asUuid().string();
    QRVIdentifierLock lock(uuidString, QRVLockMode::Write);
    Record record = findContainer(userId, uuidString, identifier, containerClass, &made);
    if (!record) {
        QRVSetErrorCode(error, made);
        return;
    }
    const FileURL url = FileURL::fileURLWithPath(record->url().path(), true);
    if (!client._createSubDirectories(url, userId, containerClass, &made)) {
        QRVSetErrorCode(error, made);
        return;
    }
    if (QRVIsSystemClass(containerClass) &&
        !standardizeACLsForSystemContainerAtURL(QRVFileManager::defaultManager(), url, &made))
        QRVSetErrorCode(error, made);
}

void QRVContainerInfo::regenerateDirectoryUUIDForUser(QRVClientConnection&, uint32_t userId,
                                                      const Value& internalUuid,
                                                      const std::string& identifier,
                                                      QRVContainerContentClass containerClass,
                                                      uint64_t* error) {
    Error made;
    if (!checkArguments(userId, internalUuid, containerClass, &made) ||
        !regenerate(userId, internalUuid.asUuid().string(), identifier, containerClass, &made))
        QRVSetErrorCode(error, made);
}

void QRVContainerInfo::_regenerateAllSystemContainerPaths(QRVClientConnection& client) {
    QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
           "Rolling system container directory UUIDs on disk");
    const QRVWhitelist& whitelist = QRVWhitelist::sharedWhitelist();
    for (QRVContainerContentClass containerClass :
         {kQRVContainerClassDataSystem, kQRVContainerClassSystemGroup}) {
        Error listing;
        auto records = QRVContainerCache::sharedInstance().allContainersForUser(
            kQRVSystemContainerUserId, containerClass, false, false, &listing);
        if (!records) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to get list of system containers for migration: %@", listing);
            continue;
        }
        for (const Record& record : *records) {
            const std::string& identifier = record->identifier();
            if (identifier.empty() ||
                whitelist.containerIdIsWellknown(identifier, containerClass) ||
                identifier == kQRVDiagnosticsSystemGroupIdentifier)
                continue;
            uint64_t code = kQRVErrorCodeSuccess;
            regenerateDirectoryUUIDForUser(client, kQRVSystemContainerUserId, Value(record->uuid()),
                                           identifier, containerClass, &code);
            if (code != kQRVErrorCodeSuccess)
                QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                       "Failed to regenerate directory UUID for identifier: %@, class: %llu",
                       identifier, static_cast<unsigned long long>(containerClass));
        }
    }
}

} // namespace crated
