#include "containers/migration/QRVContainerMigrator.h"

#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/migration/QRVMigrationCalls.h"
#include "containers/migration/QRVMigrationStatus.h"
#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVFileManager.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "containers/storage/QRVSystemContainerACLs.h"
#include "containers/storage/QRVWhitelist.h"
#include "platform/simkernel/KernelFacilities.h"

#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"

#include <cerrno>
#include <cstdlib>

namespace crated {

using platform::Error;
using platform::fs::FileURL;

namespace {

constexpr const char* kOldBundleDirectory = "/private/var/mobile/Containers/Bundle";
constexpr uint32_t kMobileUserId = 501;
constexpr QRVContainerContentClass kPerUserClasses[] = {2, 4, 6, 7, 9, 10, 11};
constexpr const char* kWhitelistMigrationName =
    "-[QRVContainerMigrator _performWhitelistMigrationWithError:]";

bool deviceIsMultiUser() {
    uint32_t flags = 0;
    if (platform::simkernel::hostGetMultiuserConfigFlags(&flags) != 0)
        return false;
    return (flags & platform::simkernel::kMultiuserModeFlag) != 0;
}

// The rotated files the daemon keeps, as its log was opened.
long keptLogFileCount() {
    return QDGetBoolAnswer("InternalBuild") ? 4 : 1;
}

// The numeric extension of a log file's name; 0 when it has none or it is not a number.
long logExtensionNumber(const std::string& name, std::string* stem) {
    size_t dot = name.rfind('.');
    *stem = dot == std::string::npos ? name : name.substr(0, dot);
    if (dot == std::string::npos || dot + 1 == name.size())
        return 0;
    char* end = nullptr;
    long n = std::strtol(name.c_str() + dot + 1, &end, 10);
    return *end == '\0' ? n : 0;
}

bool isMissingDirectory(const Error& error) {
    return error.domain() == platform::kPOSIXErrorDomain && error.code() == ENOENT;
}

} // namespace

QRVContainerMigrator& QRVContainerMigrator::sharedInstance() {
    static QRVContainerMigrator* instance = new QRVContainerMigrator();
    return *instance;
}

bool QRVContainerMigrator::performSynchronousBuildUpgradeMigration(QRVMigrationStatus& status,
                                                                   Error* error) {
    if (!deviceIsMultiUser())
        moveOldLogFiles();
    const QRVFileManager& files = QRVFileManager::defaultManager();
    FileURL oldBundles = FileURL::fileURLWithPath(platform::DevicePath(kOldBundleDirectory), true);
    if (files.itemExistsAtURL(oldBundles)) {
        QRVLog(kQRVLogLevelNotice, __func__, "Moving bundle containers from user to system location");
        Error moveError;
        FileURL target = QRVGlobalConfiguration::sharedInstance().bundleDirectory();
        if (!files.moveItemAtURL(oldBundles, target, &moveError)) {
            QRVLog(kQRVLogLevelError, __func__,
                   "Failed to migrate to new bundle containers location : %@.  This is terrible.",
                   moveError);
            platform::setError(error, moveError);
            return false;
        }
    }
    _checkIfDeviceMayNeedSystemContainerACLMigration(status);
    Error whitelistError;
    if (!_performWhitelistMigrationWithError(&whitelistError)) {
        QRVLog(kQRVLogLevelError, __func__, "Failed to migrate whitelisted bundle containers : %@",
               whitelistError);
        platform::setError(error, whitelistError);
        return false;
    }
    return true;
}

void QRVContainerMigrator::moveOldLogFiles() {
    auto& configuration = QRVGlobalConfiguration::sharedInstance();
    auto mobile = configuration.getPerUserConfigurationForUserId(kMobileUserId);
    FileURL oldDirectory = mobile ? mobile->oldLoggingPath() : FileURL();
    if (!oldDirectory)
        return;
    const QRVFileManager& files = QRVFileManager::defaultManager();
    Error listError;
    auto items = files.urlsForItemsInDirectoryAtURL(oldDirectory, &listError);
    if (items) {
        FileURL logDirectory = configuration.logDirectory();
        for (const FileURL& item : *items) {
            std::string stem;
            long n = logExtensionNumber(item.lastPathComponent(), &stem);
            if (n + 1 > keptLogFileCount())
                continue;
            FileURL target =
                logDirectory.URLByAppendingPathComponent(stem + "." + std::to_string(n + 1));
            Error moveError;
            if (!files.moveItemAtURL(item, target, &moveError))
                QRVLog(kQRVLogLevelError, __func__,
                       "Failed to move to new logging directory from %@ : %@", item.path(),
                       moveError);
        }
        QRVLog(kQRVLogLevelNotice, __func__, "Migrated log files on %@",
               QRVMigrationStatus::currentBuildVersion());
    } else if (!isMissingDirectory(listError)) {
        QRVLog(kQRVLogLevelError, __func__, "Failed to get items for deletion: %@ : %@",
               oldDirectory.path(), listError);
    }
    Error removeError;
    if (!files.removeItemAtURL(oldDirectory, &removeError))
        QRVLog(kQRVLogLevelError, __func__, "Failed to remove old Log directory: %@", removeError);
}

void QRVContainerMigrator::_checkIfDeviceMayNeedSystemContainerACLMigration(
    QRVMigrationStatus& status) {
    if (status.hasMigrationOccurredForType(kQRVMigrationTypeACL))
        return;
    auto& configuration = QRVGlobalConfiguration::sharedInstance();
    const QRVFileManager& files = QRVFileManager::defaultManager();
    FileURL systemRoot = configuration.globalContainerBaseURLWithContentClass(12, false);
    FileURL groupRoot = configuration.globalContainerBaseURLWithContentClass(13, false);
    if (!files.itemDoesNotExistAtURL(systemRoot) || !files.itemDoesNotExistAtURL(groupRoot))
        return;
    QRVLog(kQRVLogLevelNotice, __func__, "No system containers requiring ACL migration");
    status.setMigrationCompleteForType(kQRVMigrationTypeACL);
}

bool QRVContainerMigrator::_performWhitelistMigrationWithError(Error* error) {
    auto& configuration = QRVGlobalConfiguration::sharedInstance();
    auto& cache = QRVContainerCache::sharedInstance();
    const QRVWhitelist& whitelist = QRVWhitelist::sharedWhitelist();
    for (QRVContainerContentClass containerClass : {QRVContainerContentClass{12}, QRVContainerContentClass{13}}) {
        FileURL root = configuration.containerDirectoryURLForUser(kQRVSystemContainerUserId,
                                                                  containerClass, false);
        Error listError;
        auto containers =
            cache.allContainersForUser(kQRVSystemContainerUserId, containerClass, false, &listError);
        if (!containers) {
            QRVLog(kQRVLogLevelError, __func__,
                   "Failed to get list of system containers for migration: (error= %@ : %lld)",
                   listError.domain(), static_cast<long long>(listError.code()));
            platform::setError(error, listError);
            return false;
        }
        for (const auto& record : *containers) {
            auto name = whitelist.wellknownContainerForId(record->identifier(), containerClass);
            if (!name || !record->url())
                continue;
            FileURL target = root.URLByAppendingPathComponent(*name, true);
            if (record->url().path() == target.path())
                continue;
            QRVLog(kQRVLogLevelError, __func__, "Migrating well-known container %@ from %@ to %@",
                   record->identifier(), record->url().path(), target.path());
            Error stepError;
            if (!cache.removeContainerForUser(kQRVSystemContainerUserId, containerClass,
                                              record->identifier(), false, &stepError)) {
                QRVLog(kQRVLogLevelError, __func__,
                       "%s: Failed to remove cache for whitelisted container %@: (error= %@: %lld)",
                       kWhitelistMigrationName, record->identifier(), stepError.domain(),
                       static_cast<long long>(stepError.code()));
                platform::setError(error, stepError);
                return false;
            }
            if (!QRVFileManager::defaultManager().moveItemAtURL(record->url(), target,
                                                                &stepError)) {
                QRVLog(kQRVLogLevelError, __func__,
                       "%s: Failed to move system container %@ from %@ to whitelisted location %@: "
                       "(error= %@: %lld)",
                       kWhitelistMigrationName, record->identifier(), record->url().path(),
                       target.path(), stepError.domain(), static_cast<long long>(stepError.code()));
                platform::setError(error, stepError);
                return false;
            }
            record->setUrl(target);
            if (!cache.addContainerMetadata(record, kQRVSystemContainerUserId, target, false, true,
                                            &stepError)) {
                QRVLog(kQRVLogLevelError, __func__,
                       "%s: Failed to update cache for whitelisted container %@: (error= %@: %lld)",
                       kWhitelistMigrationName, record->identifier(), stepError.domain(),
                       static_cast<long long>(stepError.code()));
                platform::setError(error, stepError);
                return false;
            }
        }
    }
    return true;
}

bool QRVContainerMigrator::performCarryOverMigrationWithError(Error* error) {
    QRVLog(kQRVLogLevelNotice, __func__, "Performing Data Migration on %@",
           QRVMigrationStatus::currentBuildVersion());
    Error aclError;
    bool aclDone = _performInternalACLMigrationWithError(&aclError);
    if (!aclDone)
        QRVLog(kQRVLogLevelError, __func__, "Failed to migrate ACLs on system containers : %@",
               aclError);
    Error ownershipError;
    bool ownershipDone = _performBundleContainerOwnershipMigrationWithError(&ownershipError);
    if (!ownershipDone)
        QRVLog(kQRVLogLevelError, __func__,
               "Failed to migrate bundle containers to system location : %@", ownershipError);
    QRVCodeSigningMapping::sharedInstance().performAllCodeSigningMigrationAndReconciliation();
    if (!ownershipDone)
        platform::setError(error, ownershipError);
    else if (!aclDone)
        platform::setError(error, aclError);
    return aclDone && ownershipDone;
}

bool QRVContainerMigrator::_performInternalACLMigrationWithError(Error* error) {
    auto status = QRVMigrationStatus::initForSystemMigration();
    if (status && status->hasMigrationOccurredForType(kQRVMigrationTypeACL))
        return true;
    auto& configuration = QRVGlobalConfiguration::sharedInstance();
    const QRVFileManager& files = QRVFileManager::defaultManager();
    bool systemDone = true;
    Error systemError;
    FileURL systemRoot =
        configuration.containerDirectoryURLForUser(kQRVSystemContainerUserId, 12, false);
    if (files.itemExistsAtURL(systemRoot) &&
        !standardizeAllSystemContainerACLsAtURL(files, systemRoot, &systemError)) {
        QRVLog(kQRVLogLevelError, __func__, "Failed to set ACLs on system containers : %@",
               systemError);
        systemDone = false;
    }
    Error groupError;
    FileURL groupRoot =
        configuration.containerDirectoryURLForUser(kQRVSystemContainerUserId, 13, false);
    if (files.itemExistsAtURL(groupRoot) &&
        !standardizeAllSystemContainerACLsAtURL(files, groupRoot, &groupError)) {
        QRVLog(kQRVLogLevelError, __func__, "Failed to set ACLs on system group containers : %@",
               groupError);
        platform::setError(error, groupError);
        return false;
    }
    if (!systemDone) {
        platform::setError(error, systemError);
        return false;
    }
    if (status)
        status->setMigrationCompleteForType(kQRVMigrationTypeACL);
    return true;
}

bool QRVContainerMigrator::_performBundleContainerOwnershipMigrationWithError(Error* error) {
    auto status = QRVMigrationStatus::initForSystemMigration();
    if (status && status->hasMigrationOccurredForType(kQRVMigrationTypeBundle))
        return true;
    QRVLog(kQRVLogLevelNotice, __func__, "Changing ownership of bundle container content.");
    FileURL bundles = QRVGlobalConfiguration::sharedInstance().bundleDirectory();
    Error underlying;
    if (!standardizeOwnershipAtURL(QRVFileManager::defaultManager(), bundles,
                                   kQRVInstallerUserId, kQRVInstallerUserId, &underlying)) {
        platform::setError(error, QRVCreateError(QRV_SITE, kQRVErrorDomain,
                                                 kQRVErrorOwnerChangeFailed, &underlying, nullptr,
                                                 0, "Failed to change owner of %@: %@",
                                                 bundles.path(), underlying));
        return false;
    }
    if (status)
        status->setMigrationCompleteForType(kQRVMigrationTypeBundle);
    return true;
}

bool QRVContainerMigrator::performPerUserRelocatekitForClientConnection(
    QRVClientConnection& connection, Error* error) {
    QRVLog(kQRVLogLevelNotice, __func__,
           "Container data migration requested for current mobile user");
    auto status = QRVMigrationStatus::initForMobileUserMigration();
    if (status && status->hasMigrationOccurredForType(kQRVMigrationTypeSubdirectory))
        return true;
    uint32_t userId = QRVGlobalConfiguration::sharedInstance().currentMobileUserId();
    QRVLog(kQRVLogLevelNotice, __func__, "Performing Per User Subdirectory Migration for %u on %@",
           userId, QRVMigrationStatus::currentBuildVersion());
    bool failed = false;
    std::optional<Error> lastListError;
    for (QRVContainerContentClass containerClass : kPerUserClasses) {
        Error listError;
        auto containers = QRVContainerCache::sharedInstance().allContainersForUser(
            userId, containerClass, false, &listError);
        if (!containers) {
            QRVLog(kQRVLogLevelError, __func__,
                   "Failed to fetch list of containers for userId: %u, class %ld : %@", userId,
                   static_cast<long>(containerClass), listError);
            lastListError = listError;
            failed = true;
            continue;
        }
        for (const auto& record : *containers) {
            uint64_t code = QRVRecreateDefaultStructure(connection, record->uid(), record->uuid(),
                                                        record->identifier(), containerClass);
            if (code == kQRVErrorCodeSuccess)
                continue;
            QRVLog(kQRVLogLevelError, __func__,
                   "Failed to recreate container directory structure for %u:%ld:%@ : %@",
                   record->uid(), static_cast<long>(containerClass), record->identifier(),
                   lastListError ? lastListError->description() : std::string("(null)"));
            failed = true;
        }
    }
    if (failed) {
        if (lastListError)
            platform::setError(error, *lastListError);
        return false;
    }
    if (status)
        status->setMigrationCompleteForType(kQRVMigrationTypeSubdirectory);
    return true;
}

} // namespace crated
