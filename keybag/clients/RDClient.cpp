#include "keybag/clients/RDClient.h"

#include "keybag/sessions/LVUserSessionKeys.h"
#include "platform/tube/Caller.h"

namespace lockvaultd {

std::shared_ptr<RDClient> RDClient::clientWithTUBEConnection(std::shared_ptr<RDClientPeer> peer) {
    return std::make_shared<RDClient>(std::move(peer));
}

RDClient::RDClient(std::shared_ptr<RDClientPeer> peer) : peer_(std::move(peer)) {}

bool RDClient::hasEntitlement(const char* name) const {
    if (!name)
        return true;
    return platform::tube::Caller::entitlementAllows(peer_->entitlementValue(name));
}

static const platform::Value* taskUUID(const platform::Value& task) {
    return task.isDictionary() ? task.find(kQLVUserSwitchTaskUUIDKey) : nullptr;
}

bool RDClient::removeTask(platform::Array& tasks, const platform::Dictionary& task) {
    auto wanted = task.find(kQLVUserSwitchTaskUUIDKey);
    if (wanted == task.end())
        return false;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        const platform::Value* uuid = taskUUID(*it);
        if (uuid && *uuid == wanted->second) {
            tasks.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace lockvaultd
