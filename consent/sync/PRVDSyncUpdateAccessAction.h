#pragma once

#include "consent/sync/PRVDSyncClientAccessAction.h"

#include <memory>

namespace grantd {

// The status an update carries.
enum class PRVDSyncUpdateStatus : uint32_t {
    Error = 0,
    Reset = 1,
    Allow = 2,
    Deny = 3,
    MasterSetAllow = 4,
    MasterSetDeny = 5,
};

// A decision, or a reset, for one service and client.
class PRVDSyncUpdateAccessAction final : public PRVDSyncClientAccessAction {
public:
    static constexpr const char* kClassName = "PRVDSyncUpdateAccessAction";

    using PRVDSyncClientAccessAction::PRVDSyncClientAccessAction;
    static std::shared_ptr<PRVDSyncUpdateAccessAction>
    initWithCoder(platform::archiver::JXKeyedUnarchiver& coder);
    // The status's name as descriptions give it.
    static const char* statusName(uint32_t status);

    uint32_t updateAccessActionStatus() const { return status_; }
    void setUpdateAccessActionStatus(uint32_t status) { status_ = status; }

    std::string_view classForCoder() const override { return kClassName; }
    void encodeWithCoder(platform::archiver::JXKeyedArchiver& coder) const override;
    std::string _description() const override;
    std::string syncId() const override;

private:
    uint32_t status_ = 0;
};

} // namespace grantd
