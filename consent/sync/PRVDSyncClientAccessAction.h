#pragma once

#include "consent/sync/PRVDSyncAccessAction.h"

#include <optional>

namespace grantd {

// An action about one client: its identifier on the phone (master) and on the watch (slave).
class PRVDSyncClientAccessAction : public PRVDSyncAccessAction {
public:
    PRVDSyncClientAccessAction(std::string service, std::optional<std::string> masterClient,
                               std::optional<std::string> slaveClient, int32_t clientType);

    const std::optional<std::string>& masterClientIdentifier() const { return masterClient_; }
    const std::optional<std::string>& slaveClientIdentifier() const { return slaveClient_; }
    int32_t clientType() const { return clientType_; }
    // The watch is the secondary device.
    const std::optional<std::string>& clientIdentifierForCurrentPlatform() const {
        return slaveClient_;
    }

    void encodeWithCoder(platform::archiver::JXKeyedArchiver& coder) const override;
    std::string _description() const override;
    std::string syncId() const override;

protected:
    bool decodeFrom(platform::archiver::JXKeyedUnarchiver& coder);

private:
    std::optional<std::string> masterClient_;
    std::optional<std::string> slaveClient_;
    int32_t clientType_ = 0;
};

} // namespace grantd
