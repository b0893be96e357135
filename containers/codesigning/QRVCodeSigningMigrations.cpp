#include "containers/codesigning/QRVCodeSigningEntry.h"
#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/codesigning/QRVSQLiteDB.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/migration/QRVMigrationCalls.h"
#include "containers/migration/QRVMigrationStatus.h"
#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVFileManager.h"
#include "containers/storage/QRVGlobalConfiguration.h"

#include <cerrno>

// The moves of code-signing information from the stores that came before the database: the
// legacy mapping file, the legacy entitlements file, and container metadata. A source goes
// only once what it held is in the database, so a failed write or a failed look-up loses
// nothing: it is tried again next time.
namespace crated {

using platform::Dictionary;
using platform::Error;
using platform::Value;
using platform::fs::FileURL;

namespace {

constexpr const char* kLegacyMappingFileName = "qrv_code_signing_info.plist";
constexpr const char* kLegacyEntitlementsFileName = "qrv_entitlements.plist";
constexpr const char* kChildPluginBundleIdsKey = "com.velbin.Hullkeeper.ChildPluginBundleIDs";
constexpr const char* kRegisteredByCallerKey =
    "com.velbin.Hullkeeper.EntitlementsRegisteredByCaller";
constexpr const char* kPlaceholderEntitlementsKey = "com.velbin.Hullkeeper.PlaceholderEntitlements";
constexpr const char* kGroupContainerIdsKey = "com.velbin.Berthkit.GroupContainerIDs";
constexpr const char* kCachedCodeSigningInfoKey = "com.velbin.Berthkit.CachedCodeSigningInfo";
constexpr uint32_t kMobileUserId = 501;

FileURL legacyFileURL(const char* name) {
    return QRVGlobalConfiguration::sharedInstance().libraryDirectory().URLByAppendingPathComponent(
        name);
}

bool isMissingFileError(const Error& error) {
    return error.domain() == platform::kPOSIXErrorDomain && error.code() == ENOENT;
}

// Takes a per-identifier table out of the entitlements file.
Dictionary takeTable(Dictionary& file, const char* key) {
    Dictionary table;
    auto it = file.find(key);
    if (it != file.end() && it->second.isDictionary())
        table = it->second.asDictionary();
    if (it != file.end())
        file.erase(it);
    return table;
}

// The data container class a bundle class's cached info stands for.
uint64_t dataClassForBundleClass(QRVContainerContentClass bundleClass) {
    switch (bundleClass) {
    case kQRVContainerClassBundleApplication:
        return kQRVContainerClassDataApplication;
    case kQRVContainerClassBundleAddonKitPlugin:
        return kQRVContainerClassDataAddonKitPlugin;
    case kQRVContainerClassBundleVPNPlugin:
        return kQRVContainerClassDataVPNPlugin;
    default:
        return 0;
    }
}

std::optional<Value> infoValue(const QRVContainerCache::ContainerRecord& record,
                               const char* key) {
    const auto info = record->info();
    if (!info)
        return std::nullopt;
    auto it = info->find(key);
    return it == info->end() ? std::nullopt : std::optional<Value>(it->second);
}

} // namespace

void QRVCodeSigningMapping::_migrateFromMappingFileToDBIfNecessary() {
    FileURL url = legacyFileURL(kLegacyMappingFileName);
    Error readError;
    auto file = QRV_dictionaryWithContentsOfURL(url, 0, &readError);
    if (!file) {
        if (!isMissingFileError(readError))
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to read code signing mapping file at %@ : %@", url.path(), readError);
        return;
    }
    QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__, "Migrating code signing info from file to DB");
    uint64_t succeeded = 0;
    uint64_t failed = 0;
    Dictionary notMigrated;
    for (const auto& [identifier, serialized] : *file) {
        Error error;
        QRVCodeSigningEntry entry = serialized.isDictionary()
                                        ? QRVCodeSigningEntry::fromSerializedDictionary(
                                              serialized.asDictionary())
                                        : QRVCodeSigningEntry();
        if (db_->addCodeSigningEntry(&entry, identifier, &error)) {
            ++succeeded;
            continue;
        }
        ++failed;
        notMigrated[identifier] = serialized;
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to migrate code signing entry for %@ : %@", identifier, error);
    }
    QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
           "Successfully migrated %llu entries, failed to migrate %llu",
           static_cast<unsigned long long>(succeeded), static_cast<unsigned long long>(failed));
    if (succeeded == 0)
        return;
    // What could not be written stays in the file for the next start.
    Error error;
    bool kept = notMigrated.empty()
                    ? QRVFileManager::defaultManager().removeItemAtURL(url, &error)
                    : QRV_writeToURL(notMigrated, url, kQRVAtomicUnprotectedWrite, &error);
    if (!kept)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to remove legacy code signing mapping file: %@", error);
}

void QRVCodeSigningMapping::_onQueue_migrateAppGroupIdsFromDataContainersToFile() {
    auto status = QRVMigrationStatus::initForSystemMigration();
    if (status && status->hasMigrationOccurredForType(kQRVMigrationTypeGroupId))
        return;
    QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__, "Performing group ID migration");
    bool anyWriteFailed = false;
    for (QRVContainerContentClass containerClass : {2, 4, 6}) {
        Error listError;
        auto containers = QRVContainerCache::sharedInstance().allContainersForUser(
            kMobileUserId, containerClass, false, &listError);
        if (!containers) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to fetch list of containers for userId: 501, class %ld : %@",
                   static_cast<long>(containerClass), listError);
            return;
        }
        for (const auto& record : *containers) {
            const std::optional<Value> groups = infoValue(record, kGroupContainerIdsKey);
            if (!groups)
                continue;
            const std::string& identifier = record->identifier();
            QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
                   "Data container for userId: 501, identifier %@ references container IDs: %@",
                   identifier, *groups);
            Error lookupError;
            bool stored = true;
            if (db_->codeSigningEntryWithIdentifier(identifier, &lookupError)) {
                QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
                       "Deleting app group entitlements for %@ because we already have them in "
                       "mapping",
                       identifier);
            } else if (lookupError.code() == kQRVErrorNoCodeSigningEntry) {
                QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
                       "Migrating app group entitlements for %@", identifier);
                Dictionary entitlements{{kQRVApplicationGroupsEntitlement, *groups}};
                QRVCodeSigningEntry entry(Dictionary{{kQRVCodeSigningEntitlementsKey, entitlements}},
                                          containerClass);
                entry.setInvalid(true);
                Error writeError;
                stored = db_->addCodeSigningEntry(&entry, identifier, &writeError);
                if (!stored)
                    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                           "Failed to write migrated group id info to DB for %@ : %@", identifier,
                           writeError);
            } else {
                QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                       "Error retrieving entry from DB with identifier %@ : %@", identifier,
                       lookupError);
                stored = false; // unknown whether the database holds them: keep the source
            }
            if (!stored) {
                anyWriteFailed = true; // the key stays, and the next run tries again
                continue;
            }
            uint64_t code = QRVRemoveInfoValue(record->uid(), record->uuid(), identifier,
                                               containerClass, kGroupContainerIdsKey);
            if (code != kQRVErrorCodeSuccess)
                QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                       "Failed to clear group id metadata for %@ at %@ : %llu", identifier,
                       record->url().path(), static_cast<unsigned long long>(code));
        }
    }
    if (status && !anyWriteFailed)
        status->setMigrationCompleteForType(kQRVMigrationTypeGroupId);
}

void QRVCodeSigningMapping::_onQueue_migrateDataFromLegacyEntitlementsFileToCodeSigningFile() {
    FileURL url = legacyFileURL(kLegacyEntitlementsFileName);
    const QRVFileManager& files = QRVFileManager::defaultManager();
    if (files.itemDoesNotExistAtURL(url))
        return;
    QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__, "Performing legacy entitlement migration");
    auto file = QRV_dictionaryWithContentsOfURL(url, 0, nullptr);
    if (!file) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Entitlement File exists at %@, but we unexpectedly cant read it", url.path());
        return;
    }
    Dictionary children = takeTable(*file, kChildPluginBundleIdsKey);
    Dictionary registeredByCaller = takeTable(*file, kRegisteredByCallerKey);
    Dictionary placeholders = takeTable(*file, kPlaceholderEntitlementsKey);
    bool anyWriteFailed = false;
    for (const auto& [identifier, entitlements] : *file) {
        Error lookupError;
        auto stored = db_->codeSigningEntryWithIdentifier(identifier, &lookupError);
        if (stored && !stored->isInvalid()) {
            QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
                   "Already have code signing info for %@.  No need to migrate legacy "
                   "entitlements.",
                   identifier);
            continue;
        }
        if (!stored && lookupError.code() != kQRVErrorNoCodeSigningEntry) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Error retrieving entry from DB with identifier %@ : %@", identifier,
                   lookupError);
            anyWriteFailed = true; // not known to be in the database: the file must stay
            continue;
        }
        QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__, "Migrating legacy entitlements for %@",
               identifier);
        QRVCodeSigningEntry entry(Dictionary{{kQRVCodeSigningEntitlementsKey, entitlements}}, 0);
        auto child = children.find(identifier);
        if (child != children.end())
            entry.setChildBundleIdentifiers(child->second);
        entry.setPlaceholder(placeholders.count(identifier) != 0);
        auto byCaller = registeredByCaller.find(identifier);
        bool registered = byCaller != registeredByCaller.end() && byCaller->second.isBool() &&
                          byCaller->second.asBool();
        entry.setRegisteredByCaller(registered);
        entry.setInvalid(!registered);
        Error writeError;
        if (!db_->addCodeSigningEntry(&entry, identifier, &writeError)) {
            anyWriteFailed = true;
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to write migrated legacy info to DB for %@ : %@", identifier,
                   writeError);
        }
    }
    if (anyWriteFailed)
        return; // the file stays and is migrated again next time
    Error removeError;
    if (!files.removeItemAtURL(url, &removeError))
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to remove legacy file at %@: %@",
               url.path(), removeError);
    QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__, "Legacy entitlement migration completed");
}

void QRVCodeSigningMapping::_onQueue_migrateCachedCodeSigningInfoFromBundleContainersToMapping() {
    auto status = QRVMigrationStatus::initForSystemMigration();
    if (status && status->hasMigrationOccurredForType(kQRVMigrationTypeCodeSigning))
        return;
    QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__, "Performing code signing migration");
    bool anyWriteFailed = false;
    for (QRVContainerContentClass bundleClass : {1, 3, 5, 8}) {
        Error listError;
        auto containers = QRVContainerCache::sharedInstance().allContainersForUser(
            kQRVInstallerUserId, bundleClass, false, &listError);
        if (!containers) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to fetch list of containers for class %llu : %@",
                   static_cast<unsigned long long>(bundleClass), listError);
            continue;
        }
        for (const auto& record : *containers) {
            const std::optional<Value> cached = infoValue(record, kCachedCodeSigningInfoKey);
            if (!cached || !cached->isDictionary())
                continue;
            const std::string& identifier = record->identifier();
            Error lookupError;
            auto stored = db_->codeSigningEntryWithIdentifier(identifier, &lookupError);
            bool written = true;
            if (stored && !stored->isInvalid()) {
                QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
                       "Deleting cached code signing info for %@ because we already have it in "
                       "mapping",
                       identifier);
            } else if (stored || lookupError.code() == kQRVErrorNoCodeSigningEntry) {
                QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__, "Migrating code signing info for %@",
                       identifier);
                Dictionary info = cached->asDictionary();
                auto entitlements = info.find(kQRVCachedEntitlementsKey);
                if (entitlements != info.end())
                    info.insert_or_assign(kQRVCodeSigningEntitlementsKey, entitlements->second);
                QRVCodeSigningEntry entry(info, dataClassForBundleClass(bundleClass));
                Error writeError;
                written = db_->addCodeSigningEntry(&entry, identifier, &writeError);
                if (!written)
                    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                           "Failed to write migrated cached cs info from bundle container to DB "
                           "for %@ : %@",
                           identifier, writeError);
            } else {
                QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                       "Error retrieving entry from DB with identifier %@ : %@", identifier,
                       lookupError);
                written = false;
            }
            if (!written) {
                anyWriteFailed = true; // the cached copy stays until the database holds it
                continue;
            }
            uint64_t code = QRVRemoveInfoValue(kQRVInstallerUserId, record->uuid(), identifier,
                                               bundleClass, kCachedCodeSigningInfoKey);
            if (code != kQRVErrorCodeSuccess)
                QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                       "Error setting info value for identifier: %@, Class: %llu: %llu",
                       identifier, static_cast<unsigned long long>(bundleClass),
                       static_cast<unsigned long long>(code));
        }
    }
    if (status && !anyWriteFailed)
        status->setMigrationCompleteForType(kQRVMigrationTypeCodeSigning);
}

} // namespace crated
