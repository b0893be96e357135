/*
 * Carries the status of an access update through archiving, description and sync identity, on top
 * of what the client action base keeps. Decoding lets the base read its part first and then adds
 * the status, in the form encodeWithCoder writes.
 */
#include "consent/sync/PRVDSyncUpdateAccessAction.h"

#include "consent/PRVLog.h"
#include "consent/sync/PRVDSyncArchiveKeys.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"

namespace grantd {

namespace archiver = platform::archiver;

// Indexed by status value, so the order must follow PRVDSyncUpdateStatus: 2 gives "allow", 5 gives
// "master_set_deny", and 6 is out of range and gives "<unknown>".
static constexpr const char* kStatusNames[] = {"error", "reset", "allow", "deny",
                                               "master_set_allow", "master_set_deny"};

const char* PRVDSyncUpdateAccessAction::statusName(uint32_t status) {
    return status < std::size(kStatusNames) ? kStatusNames[status] : "<unknown>";
}

std::shared_ptr<PRVDSyncUpdateAccessAction>
PRVDSyncUpdateAccessAction::initWithCoder(archiver::JXKeyedUnarchiver& coder) {
    auto action = std::make_shared<PRVDSyncUpdateAccessAction>("", std::nullopt, std::nullopt, 0);
    if (!action->decodeFrom(coder))
        return nullptr;
    const auto decoded = coder.decodeObjectOfClass(archiver::kJXNumber, kPRVDSyncUpdateStatusKey);
    const auto& status = decoded.value();
    // A status that is not a number becomes 0, named "error", and the action is still returned.
    action->status_ = status.isNumber() ? uint32_t(status.asUInt()) : 0;
    return action;
}

void PRVDSyncUpdateAccessAction::encodeWithCoder(archiver::JXKeyedArchiver& coder) const {
    PRVDSyncClientAccessAction::encodeWithCoder(coder);
    coder.encodeObject(platform::Value(uint64_t(status_)), kPRVDSyncUpdateStatusKey);
}

std::string PRVDSyncUpdateAccessAction::_description() const {
    return PRVDSyncClientAccessAction::_description() + ", updateAccessAction: " +
           statusName(status_);
}

std::string PRVDSyncUpdateAccessAction::syncId() const {
    const auto& client = slaveClientIdentifier() ? slaveClientIdentifier() : masterClientIdentifier();
    // A missing slave client is logged but does not stop the id: the master client stands in, and
    // with neither the id ends in "-(null)".
    if (!slaveClientIdentifier())
        PRVSyncLog().error("%{public}s: no slaveClientIdentifier for syncID for: %{public}@",
                           "-[PRVDSyncUpdateAccessAction syncId]", description());
    return PRVDSyncAccessAction::syncId() + "-" + client.value_or("(null)");
}

} // namespace grantd
