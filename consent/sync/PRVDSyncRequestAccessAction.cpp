#include "consent/sync/PRVDSyncRequestAccessAction.h"

#include "consent/sync/PRVDSyncArchiveKeys.h"

namespace grantd {

platform::Dictionary PRVDSyncRequestAccessAction::hopMessageDictionary() const {
    platform::Dictionary message{{kPRVDSyncServiceIdentifierKey, serviceIdentifier()},
                                 {kPRVDSyncClientTypeKey, int64_t(clientType())}};
    if (slaveClientIdentifier())
        message[kPRVDSyncSlaveClientIdentifierKey] = *slaveClientIdentifier();
    return message;
}

} // namespace grantd
