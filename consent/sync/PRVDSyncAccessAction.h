#pragma once

#include "platform/archiver/JXSecureCoding.h"
#include "platform/kz/KZChange.h"

#include <cstdint>
#include <string>

namespace platform::archiver {
class JXKeyedUnarchiver;
}

namespace grantd {

// A consent change as the watch and the phone exchange it: the base of the actions a sync
// session carries as keyed archives. Actions are touched on the sync controller's queue only.
class PRVDSyncAccessAction : public platform::kz::KZChange,
                             public platform::archiver::JXSecureCoding {
public:
    static constexpr int64_t kVersionNumber = 2;

    explicit PRVDSyncAccessAction(std::string service);

    const std::string& serviceIdentifier() const { return service_; }
    int32_t syncChangeType() const { return syncChangeType_; }
    void setSyncChangeType(int32_t type) { syncChangeType_ = type; }
    int64_t versionNumber() const { return versionNumber_; }

    void encodeWithCoder(platform::archiver::JXKeyedArchiver& coder) const override;
    virtual std::string _description() const;
    std::string description() const { return "{" + _description() + "}"; }

    std::string syncId() const override;
    std::string objectIdentifier() const override { return syncId(); }
    platform::kz::KZChangeType changeType() const override {
        return platform::kz::KZChangeType(syncChangeType_);
    }

protected:
    // This class's part of initWithCoder: false when the service is missing.
    bool decodeFrom(platform::archiver::JXKeyedUnarchiver& coder);

private:
    std::string service_;
    int32_t syncChangeType_ = 0;
    int64_t versionNumber_ = kVersionNumber;
};

} // namespace grantd
