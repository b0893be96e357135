#include "containers/migration/QRVMigrationStatus.h"

#include "containers/front/QRVLog.h"
#include "containers/storage/QRVFileManager.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "platform/devinfo/SystemVersion.h"
#include "platform/dispatch/Clock.h"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <optional>

namespace crated {

using platform::Dictionary;
using platform::Error;
using platform::Value;
using platform::fs::FileURL;

namespace {

// Type and legacy marker file, in the order they are folded in.
struct MarkerFile {
    const char* type;
    const char* fileName;
};
constexpr MarkerFile kMarkerFiles[] = {
    {kQRVMigrationTypeBundle, "qrv_bundle_migration_complete.plist"},
    {kQRVMigrationTypeACL, "qrv_acl2_migration_complete.plist"},
    {kQRVMigrationTypeGroupId, "qrv_group_id_migration_complete.plist"},
    {kQRVMigrationTypeCodeSigning, "qrv_code_signing_migration_complete.plist"},
};

std::mutex gBuildVersionLock;
std::optional<std::string> gBuildVersion;

bool isMissingFileError(const Error& error) {
    return error.domain() == platform::kPOSIXErrorDomain && error.code() == ENOENT;
}

// The file is there and readable but holds no property-list dictionary (a torn write).
bool isDamagedFileError(const Error& error) {
    return error.domain() != platform::kPOSIXErrorDomain;
}

// The platform's default text form of a date: "2026-12-27 17:40:00 +0000".
std::string dateText() {
    std::time_t now = std::chrono::system_clock::to_time_t(platform::Clock::wallNow());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

std::optional<std::string> stringValue(const Dictionary& dictionary, const char* key) {
    const std::string* value = platform::get<std::string>(dictionary, key);
    return value ? std::optional(*value) : std::nullopt;
}

std::string releaseTypeOf(const Dictionary& version) {
    return stringValue(version, platform::devinfo::kSystemVersionReleaseTypeKey).value_or("");
}

} // namespace

std::unique_ptr<QRVMigrationStatus> QRVMigrationStatus::initForSystemMigration() {
    FileURL library = QRVGlobalConfiguration::sharedInstance().libraryDirectory();
    return open(library.URLByAppendingPathComponent(kQRVSystemMigrationStatusFileName), true);
}

std::unique_ptr<QRVMigrationStatus> QRVMigrationStatus::initForMobileUserMigration() {
    auto user = QRVGlobalConfiguration::sharedInstance().getPerUserConfigurationForCurrentMobileUser();
    FileURL library = user ? user->libraryDirectory() : FileURL();
    return open(library.URLByAppendingPathComponent(kQRVUserMigrationStatusFileName), false);
}

std::unique_ptr<QRVMigrationStatus> QRVMigrationStatus::open(const FileURL& url, bool system) {
    std::optional<Dictionary> info;
    Error error;
    bool damaged = false;
    if (url) {
        info = QRV_dictionaryWithContentsOfURL(url, 0, &error);
        damaged = !info && isDamagedFileError(error);
        if (!info && isMissingFileError(error))
            info = Dictionary{};
        else if (damaged) {
            // A record that cannot be parsed would leave every status unknown for good.
            QRVLog(kQRVLogLevelError, __func__,
                   "Migration status file at %@ is damaged; rebuilding it : %@", url.path(), error);
            info = Dictionary{};
        } else if (!info)
            QRVLog(kQRVLogLevelError, __func__, "Failed to read migration status file at %@ : %@",
                   url.path(), error);
    }
    if (!info) {
        QRVLog(kQRVLogLevelError, __func__,
               system ? "Error reading system migration file from disk.  This is bad"
                      : "Error reading user migration file from disk.  This is bad");
        return nullptr;
    }
    std::unique_ptr<QRVMigrationStatus> status(new QRVMigrationStatus(url, std::move(*info)));
    if (system && status->migrationInfo_.empty())
        status->_migrateFromManyMarkerFilesToOne();
    else if (damaged)
        status->_writeMigrationStatusToDisk();
    return status;
}

void QRVMigrationStatus::_migrateFromManyMarkerFilesToOne() {
    QRVLog(kQRVLogLevelNotice, __func__, "Migrating from many marker files down to one");
    FileURL directory = migrationFileURL_.URLByDeletingLastPathComponent();
    for (const MarkerFile& marker : kMarkerFiles) {
        Error error;
        FileURL url = directory.URLByAppendingPathComponent(marker.fileName);
        auto contents = QRV_dictionaryWithContentsOfURL(url, 0, &error);
        if (contents)
            migrationInfo_[marker.type] = std::move(*contents);
        else if (!isMissingFileError(error))
            QRVLog(kQRVLogLevelError, __func__, "Failed to read migration marker file at %@ : %@",
                   url.path(), error);
    }
    if (!_writeMigrationStatusToDisk())
        return;
    for (const MarkerFile& marker : kMarkerFiles) {
        Error error;
        FileURL url = directory.URLByAppendingPathComponent(marker.fileName);
        if (!QRVFileManager::defaultManager().removeItemAtURL(url, &error))
            QRVLog(kQRVLogLevelError, __func__, "Failed to remove marker file at %@: %@",
                   url.path(), error);
    }
}

bool QRVMigrationStatus::_writeMigrationStatusToDisk() const {
    Error error;
    if (QRV_writeToURL(migrationInfo_, migrationFileURL_, kQRVAtomicUnprotectedWrite,
                       &error))
        return true;
    QRVLog(kQRVLogLevelError, __func__, "Failed to write migration status on %@ for %@ : %@",
           currentBuildVersion(), migrationFileURL_.path(), error);
    return false;
}

bool QRVMigrationStatus::hasMigrationOccurredForType(const std::string& type) const {
    return migrationInfo_.count(type) != 0;
}

void QRVMigrationStatus::setMigrationCompleteForType(const std::string& type) {
    std::string build = currentBuildVersion();
    migrationInfo_[type] = Dictionary{{kQRVMigrationVersionNumberKey, build},
                                      {kQRVMigrationTimeKey, dateText()}};
    if (_writeMigrationStatusToDisk())
        QRVLog(kQRVLogLevelNotice, __func__, "Migration completed on %@ for %@", build, type);
}

void QRVMigrationStatus::writeCurrentBuildInfoToDisk() {
    auto version = platform::devinfo::copySystemVersionDictionary();
    if (version)
        migrationInfo_[kQRVMigrationLastBuildInfoKey] = *version;
    else
        migrationInfo_.erase(kQRVMigrationLastBuildInfoKey);
    if (_writeMigrationStatusToDisk())
        QRVLog(kQRVLogLevelNotice, __func__, "Saved last build version of %@",
               currentBuildVersion());
}

bool QRVMigrationStatus::isBuildUpgrade() const {
    auto last = migrationInfo_.find(kQRVMigrationLastBuildInfoKey);
    if (last == migrationInfo_.end() || !last->second.isDictionary()) {
        QRVLog(kQRVLogLevelNotice, __func__,
               "No last build info found; this is an upgrade from a release that did not record "
               "it, or an erase install");
        return true;
    }
    const Dictionary& lastInfo = last->second.asDictionary();
    auto lastBuild = stringValue(lastInfo, platform::devinfo::kSystemVersionBuildVersionKey);
    if (!lastBuild) {
        QRVLog(kQRVLogLevelError, __func__,
               "Could not get build version from last build info dictionary; assuming this is an "
               "upgrade");
        return true;
    }
    auto current = platform::devinfo::copySystemVersionDictionary();
    if (!current) {
        QRVLog(kQRVLogLevelError, __func__,
               "Could not get current build info; assuming this is an upgrade");
        return true;
    }
    auto currentBuild = stringValue(*current, platform::devinfo::kSystemVersionBuildVersionKey);
    if (!currentBuild) {
        QRVLog(kQRVLogLevelError, __func__,
               "Could not get current build string; assuming this is an upgrade");
        return true;
    }
    if (*currentBuild == *lastBuild) {
        QRVLog(kQRVLogLevelNotice, __func__,
               "Current build version (%@ / %@) equal to last version recorded (%@ / %@); "
               "skipping upgrade",
               *currentBuild, releaseTypeOf(*current), *lastBuild, releaseTypeOf(lastInfo));
        return false;
    }
    QRVLog(kQRVLogLevelNotice, __func__, "Detected upgrade from %@ (%@) to %@ (%@)", *lastBuild,
           releaseTypeOf(lastInfo), *currentBuild, releaseTypeOf(*current));
    return true;
}

std::string QRVMigrationStatus::currentBuildVersion() {
    std::lock_guard<std::mutex> guard(gBuildVersionLock);
    if (!gBuildVersion) {
        auto version = platform::devinfo::copySystemVersionDictionary();
        std::optional<std::string> build;
        if (version)
            build = stringValue(*version, platform::devinfo::kSystemVersionBuildVersionKey);
        gBuildVersion = build.value_or("Unknown");
    }
    return *gBuildVersion;
}

void QRVMigrationStatus::resetCurrentBuildVersionForTesting() {
    std::lock_guard<std::mutex> guard(gBuildVersionLock);
    gBuildVersion.reset();
}

} // namespace crated
