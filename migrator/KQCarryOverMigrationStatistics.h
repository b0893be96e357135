#pragma once

#include "platform/foundation/Value.h"
#include "platform/protobuf/PBDataReader.h"
#include "platform/protobuf/PBDataWriter.h"

#include <array>
#include <cstdint>
#include <memory>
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
    // The number and bool fields, in tag order (tags 1 to 6, then 8 to 11).
    enum Scalar : uint8_t {
        kTimestamp,
        kDuration,
        kFastPluginDuration,
        kPluginCrashCount,
        kPluginWatchdogCount,
        kPluginReturnedFalseCount,
        kMigratedAfterUpgrade,
        kMigratedFromBackup,
        kMigratedFromBackupSourceDifferentDevice,
        kMigratedFromBackupSourceSkelda,
        kScalarCount,
    };

    uint64_t timestamp() const { return values_[kTimestamp]; }
    void setTimestamp(uint64_t v) { set(kTimestamp, uint64_t(v)); }
    bool hasTimestamp() const { return has(kHasTimestamp); }
    uint32_t duration() const { return uint32_t(values_[kDuration]); }
    void setDuration(uint32_t v) { set(kDuration, uint64_t(v)); }
    bool hasDuration() const { return has(kHasDuration); }
    uint32_t fastPluginDuration() const { return uint32_t(values_[kFastPluginDuration]); }
    void setFastPluginDuration(uint32_t v) { set(kFastPluginDuration, uint64_t(v)); }
    bool hasFastPluginDuration() const { return has(kHasFastPluginDuration); }
    uint32_t pluginCrashCount() const { return uint32_t(values_[kPluginCrashCount]); }
    void setPluginCrashCount(uint32_t v) { set(kPluginCrashCount, uint64_t(v)); }
    bool hasPluginCrashCount() const { return has(kHasPluginCrashCount); }
    uint32_t pluginWatchdogCount() const { return uint32_t(values_[kPluginWatchdogCount]); }
    void setPluginWatchdogCount(uint32_t v) { set(kPluginWatchdogCount, uint64_t(v)); }
    bool hasPluginWatchdogCount() const { return has(kHasPluginWatchdogCount); }
    uint32_t pluginReturnedFalseCount() const {
        return uint32_t(values_[kPluginReturnedFalseCount]);
    }
    void setPluginReturnedFalseCount(uint32_t v) { set(kPluginReturnedFalseCount, uint64_t(v)); }
    bool hasPluginReturnedFalseCount() const { return has(kHasPluginReturnedFalseCount); }
    bool migratedAfterUpgrade() const { return values_[kMigratedAfterUpgrade] != 0; }
    void setMigratedAfterUpgrade(bool v) { set(kMigratedAfterUpgrade, uint64_t(v)); }
    bool hasMigratedAfterUpgrade() const { return has(kHasMigratedAfterUpgrade); }
    bool migratedFromBackup() const { return values_[kMigratedFromBackup] != 0; }
    void setMigratedFromBackup(bool v) { set(kMigratedFromBackup, uint64_t(v)); }
    bool hasMigratedFromBackup() const { return has(kHasMigratedFromBackup); }
    bool migratedFromBackupSourceDifferentDevice() const {
        return values_[kMigratedFromBackupSourceDifferentDevice] != 0;
    }
    void setMigratedFromBackupSourceDifferentDevice(bool v) {
        set(kMigratedFromBackupSourceDifferentDevice, uint64_t(v));
    }
    bool hasMigratedFromBackupSourceDifferentDevice() const {
        return has(kHasMigratedFromBackupSourceDifferentDevice);
    }
    bool migratedFromBackupSourceSkelda() const {
        return values_[kMigratedFromBackupSourceSkelda] != 0;
    }
    void setMigratedFromBackupSourceSkelda(bool v) {
        set(kMigratedFromBackupSourceSkelda, uint64_t(v));
    }
    bool hasMigratedFromBackupSourceSkelda() const {
        return has(kHasMigratedFromBackupSourceSkelda);
    }

    // setHasF: the presence bit alone, the value untouched.
    bool has(HasBit bit) const { return has_ & bit; }
    void setHas(HasBit bit, bool present) { has_ = present ? (has_ | bit) : (has_ & ~bit); }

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

    void set(Scalar field, uint64_t value);
    // The present fields in tag order, to a writer or a buffer.
    template <class Sink> void encode(Sink& sink) const;

    // Bools are kept as 0 or 1, 32-bit fields within 32 bits.
    std::array<uint64_t, kScalarCount> values_{};
    std::shared_ptr<const std::string> buildMigratedFrom_;
    uint16_t has_ = 0;
};

// Fills the message from the reader; false when the stream is broken or holds a value that
// cannot be skipped.
bool KQCarryOverMigrationStatisticsReadFrom(KQCarryOverMigrationStatistics& message,
                                            platform::protobuf::PBDataReader& reader);

} // namespace carryover
