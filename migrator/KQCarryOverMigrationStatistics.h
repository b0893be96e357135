#pragma once

#include "platform/foundation/Value.h"
#include "platform/protobuf/PBDataReader.h"
#include "platform/protobuf/PBDataWriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace carryover {

// The statistics record of one migration run. Written by hand rather than through the
// protocol-buffer field tables, because readers of the stored metric rely on its quirks:
// scalar fields read as varints whatever wire type their key carries, and the presence bits
// of tags 5 and 6 are swapped against the tag order.
class KQCarryOverMigrationStatistics {
public:
    // Presence bits, from bit 0.
    enum HasBit : uint16_t {
        kHasTimestamp = 1u << 0,
        kHasDuration = 1u << 1,
        kHasFastPluginDuration = 1u << 2,
        kHasPluginCrashCount = 1u << 3,
        kHasPluginReturnedFalseCount = 1u << 4,
        kHasPluginWatchdogCount = 1u << 5,
        kHasMigratedAfterUpgrade = 1u << 6,
        kHasMigratedFromBackup = 1u << 7,
        kHasMigratedFromBackupSourceDifferentDevice = 1u << 8,
        kHasMigratedFromBackupSourceSkelda = 1u << 9,
    };

    uint64_t timestamp() const { return timestamp_; }
    void setTimestamp(uint64_t v) {
        timestamp_ = v;
        has_ |= kHasTimestamp;
    }
    uint32_t duration() const { return duration_; }
    void setDuration(uint32_t v) {
        duration_ = v;
        has_ |= kHasDuration;
    }
    uint32_t fastPluginDuration() const { return fastPluginDuration_; }
    void setFastPluginDuration(uint32_t v) {
        fastPluginDuration_ = v;
        has_ |= kHasFastPluginDuration;
    }
    uint32_t pluginCrashCount() const { return pluginCrashCount_; }
    void setPluginCrashCount(uint32_t v) {
        pluginCrashCount_ = v;
        has_ |= kHasPluginCrashCount;
    }
    uint32_t pluginWatchdogCount() const { return pluginWatchdogCount_; }
    void setPluginWatchdogCount(uint32_t v) {
        pluginWatchdogCount_ = v;
        has_ |= kHasPluginWatchdogCount;
    }
    uint32_t pluginReturnedFalseCount() const { return pluginReturnedFalseCount_; }
    void setPluginReturnedFalseCount(uint32_t v) {
        pluginReturnedFalseCount_ = v;
        has_ |= kHasPluginReturnedFalseCount;
    }
    bool migratedAfterUpgrade() const { return migratedAfterUpgrade_; }
    void setMigratedAfterUpgrade(bool v) {
        migratedAfterUpgrade_ = v;
        has_ |= kHasMigratedAfterUpgrade;
    }
    bool migratedFromBackup() const { return migratedFromBackup_; }
    void setMigratedFromBackup(bool v) {
        migratedFromBackup_ = v;
        has_ |= kHasMigratedFromBackup;
    }
    bool migratedFromBackupSourceDifferentDevice() const {
        return migratedFromBackupSourceDifferentDevice_;
    }
    void setMigratedFromBackupSourceDifferentDevice(bool v) {
        migratedFromBackupSourceDifferentDevice_ = v;
        has_ |= kHasMigratedFromBackupSourceDifferentDevice;
    }
    bool migratedFromBackupSourceSkelda() const { return migratedFromBackupSourceSkelda_; }
    void setMigratedFromBackupSourceSkelda(bool v) {
        migratedFromBackupSourceSkelda_ = v;
        has_ |= kHasMigratedFromBackupSourceSkelda;
    }

    // hasF / setHasF: the presence bit alone.
    bool has(HasBit bit) const { return has_ & bit; }
    void setHas(HasBit bit, bool present) { has_ = present ? (has_ | bit) : (has_ & ~bit); }
    bool hasTimestamp() const { return has(kHasTimestamp); }
    bool hasDuration() const { return has(kHasDuration); }
    bool hasFastPluginDuration() const { return has(kHasFastPluginDuration); }
    bool hasPluginCrashCount() const { return has(kHasPluginCrashCount); }
    bool hasPluginWatchdogCount() const { return has(kHasPluginWatchdogCount); }
    bool hasPluginReturnedFalseCount() const { return has(kHasPluginReturnedFalseCount); }
    bool hasMigratedAfterUpgrade() const { return has(kHasMigratedAfterUpgrade); }
    bool hasMigratedFromBackup() const { return has(kHasMigratedFromBackup); }
    bool hasMigratedFromBackupSourceDifferentDevice() const {
        return has(kHasMigratedFromBackupSourceDifferentDevice);
    }
    bool hasMigratedFromBackupSourceSkelda() const {
        return has(kHasMigratedFromBackupSourceSkelda);
    }

    const std::shared_ptr<const std::string>& buildMigratedFrom() const {
        return buildMigratedFrom_;
    }
    void setBuildMigratedFrom(std::shared_ptr<const std::string> v) {
        buildMigratedFrom_ = std::move(v);
    }
    bool hasBuildMigratedFrom() const { return buildMigratedFrom_ != nullptr; }

    bool readFrom(platform::protobuf::PBDataReader& reader);
    void writeTo(platform::protobuf::PBDataWriter& writer) const;
    platform::Data data() const;

    void copyTo(KQCarryOverMigrationStatistics& other) const;
    void mergeFrom(const KQCarryOverMigrationStatistics& other);
    std::shared_ptr<KQCarryOverMigrationStatistics> copyWithZone() const;

    // False for anything not exactly of this class.
    bool isEqual(const KQCarryOverMigrationStatistics& other) const;
    uint32_t hash() const;
    platform::Dictionary dictionaryRepresentation() const;
    std::string description() const;

    virtual ~KQCarryOverMigrationStatistics() = default;

private:
    friend bool KQCarryOverMigrationStatisticsReadFrom(KQCarryOverMigrationStatistics& message,
                                                       platform::protobuf::PBDataReader& reader);
    friend struct KQStatisticsFields;

    uint64_t timestamp_ = 0;
    uint32_t duration_ = 0;
    uint32_t fastPluginDuration_ = 0;
    uint32_t pluginCrashCount_ = 0;
    uint32_t pluginWatchdogCount_ = 0;
    uint32_t pluginReturnedFalseCount_ = 0;
    std::shared_ptr<const std::string> buildMigratedFrom_;
    bool migratedAfterUpgrade_ = false;
    bool migratedFromBackup_ = false;
    bool migratedFromBackupSourceDifferentDevice_ = false;
    bool migratedFromBackupSourceSkelda_ = false;
    uint16_t has_ = 0;
};

// Fills the message from the reader; false when the stream is broken or holds a value that
// cannot be skipped.
bool KQCarryOverMigrationStatisticsReadFrom(KQCarryOverMigrationStatistics& message,
                                            platform::protobuf::PBDataReader& reader);

} // namespace carryover
