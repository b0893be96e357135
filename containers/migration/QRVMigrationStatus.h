#pragma once

#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

#include <memory>
#include <string>

// Which one-time migrations have completed and on which build, and which build crated last
// ran on. The file on disk is the only state: every use opens a fresh status.
namespace crated {

inline constexpr const char* kQRVMigrationTypeBundle = "BundleMigration";
inline constexpr const char* kQRVMigrationTypeACL = "ACLMigration";
inline constexpr const char* kQRVMigrationTypeGroupId = "GroupIdMigration";
inline constexpr const char* kQRVMigrationTypeCodeSigning = "CodeSigningMigration";
inline constexpr const char* kQRVMigrationTypeSubdirectory = "SubdirectoryMigration";
inline constexpr const char* kQRVMigrationLastBuildInfoKey = "LastBuildInfo";
inline constexpr const char* kQRVMigrationVersionNumberKey = "QRVMigrationVersionNumber";
inline constexpr const char* kQRVMigrationTimeKey = "QRVMigrationTime";
inline constexpr const char* kQRVSystemMigrationStatusFileName = "qrv_migration_status.plist";
inline constexpr const char* kQRVUserMigrationStatusFileName = "qrv_user_migration_status.plist";

class QRVMigrationStatus {
public:
    // Null when the file exists but cannot be read.
    static std::unique_ptr<QRVMigrationStatus> initForSystemMigration();
    static std::unique_ptr<QRVMigrationStatus> initForMobileUserMigration();

    bool hasMigrationOccurredForType(const std::string& type) const;
    // The record keeps the entry in memory even when the write fails.
    void setMigrationCompleteForType(const std::string& type);
    void writeCurrentBuildInfoToDisk();
    bool isBuildUpgrade() const;

    // Read once per process; "Unknown" without a build entry.
    static std::string currentBuildVersion();
    // Tests: the next currentBuildVersion() reads the system version again.
    static void resetCurrentBuildVersionForTesting();

    const platform::Dictionary& migrationInfo() const { return migrationInfo_; }
    const platform::fs::FileURL& migrationFileURL() const { return migrationFileURL_; }

private:
    QRVMigrationStatus(platform::fs::FileURL url, platform::Dictionary info)
        : migrationFileURL_(std::move(url)), migrationInfo_(std::move(info)) {}

    static std::unique_ptr<QRVMigrationStatus> open(const platform::fs::FileURL& url, bool system);
    bool _writeMigrationStatusToDisk() const;
    void _migrateFromManyMarkerFilesToOne();

    platform::fs::FileURL migrationFileURL_;
    platform::Dictionary migrationInfo_;
};

} // namespace crated
