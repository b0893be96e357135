#include "consent/sync/PRVDSyncOverrideAccessAction.h"

namespace grantd {

std::shared_ptr<PRVDSyncOverrideAccessAction>
PRVDSyncOverrideAccessAction::initWithCoder(platform::archiver::JXKeyedUnarchiver& coder) {
    auto action = std::make_shared<PRVDSyncOverrideAccessAction>("");
    if (!action->decodeFrom(coder))
        return nullptr;
    return action;
}

} // namespace grantd
