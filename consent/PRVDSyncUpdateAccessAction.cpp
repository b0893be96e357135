#include "consent/PRVDSyncUpdateAccessAction.h"

namespace grantd {

PRVDSyncUpdateAccessAction::PRVDSyncUpdateAccessAction(std::string service,
                                                       std::optional<std::string> masterClient,
                                                       std::string slaveClient, int32_t clientType)
    : service_(std::move(service)), masterClient_(std::move(masterClient)),
      slaveClient_(std::move(slaveClient)), clientType_(clientType) {}

std::string PRVDSyncUpdateAccessAction::objectIdentifier() const {
    return service_ + "/" + slaveClient_;
}

} // namespace grantd
