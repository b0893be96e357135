#pragma once

#include "platform/kz/KZChange.h"

#include <optional>
#include <string>

namespace grantd {

// One access decision as the phone and the watch exchange it: a service, the client on either
// side, the client type and the status, carried as a change of a sync session.
class PRVDSyncUpdateAccessAction : public platform::kz::KZChange {
public:
    PRVDSyncUpdateAccessAction(std::string service, std::optional<std::string> masterClient,
                               std::string slaveClient, int32_t clientType);

    const std::string& serviceIdentifier() const { return service_; }
    const std::optional<std::string>& masterClientIdentifier() const { return masterClient_; }
    const std::string& slaveClientIdentifier() const { return slaveClient_; }
    int32_t clientType() const { return clientType_; }
    uint64_t updateAccessActionStatus() const { return status_; }
    void setUpdateAccessActionStatus(uint64_t status) { status_ = status; }
    void setSyncChangeType(platform::kz::KZChangeType type) { changeType_ = type; }

    std::string objectIdentifier() const override;
    platform::kz::KZChangeType changeType() const override { return changeType_; }

private:
    std::string service_;
    std::optional<std::string> masterClient_;
    std::string slaveClient_;
    int32_t clientType_;
    uint64_t status_ = 0;
    platform::kz::KZChangeType changeType_ = platform::kz::KZChangeType::Add;
};

} // namespace grantd
