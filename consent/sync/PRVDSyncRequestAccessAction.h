#pragma once

#include "consent/sync/PRVDSyncClientAccessAction.h"
#include "platform/foundation/Value.h"

namespace grantd {

// A watch client's request that the phone decide for it: sent as a device-to-device message,
// answered by an update through the sync channel.
class PRVDSyncRequestAccessAction final : public PRVDSyncClientAccessAction {
public:
    static constexpr const char* kClassName = "PRVDSyncRequestAccessAction";

    PRVDSyncRequestAccessAction(std::string service, std::optional<std::string> masterClient,
                                std::optional<std::string> slaveClient, int32_t clientType)
        : PRVDSyncClientAccessAction(std::move(service), std::move(masterClient),
                                     std::move(slaveClient), clientType) {}

    std::string_view classForCoder() const override { return kClassName; }
    // The service, the watch client and the client type, under their archive keys.
    platform::Dictionary hopMessageDictionary() const;
};

} // namespace grantd
