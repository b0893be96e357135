#include "consent/sync/PRVDSyncClientAccessAction.h"

#include "consent/sync/PRVDSyncArchiveKeys.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"

namespace grantd {

namespace archiver = platform::archiver;

PRVDSyncClientAccessAction::PRVDSyncClientAccessAction(std::string service,
                                                       std::optional<std::string> masterClient,
                                                       std::optional<std::string> slaveClient,
                                                       int32_t clientType)
    : PRVDSyncAccessAction(std::move(service)), masterClient_(std::move(masterClient)),
      slaveClient_(std::move(slaveClient)), clientType_(clientType) {}

void PRVDSyncClientAccessAction::encodeWithCoder(archiver::JXKeyedArchiver& coder) const {
    PRVDSyncAccessAction::encodeWithCoder(coder);
    if (masterClient_)
        coder.encodeObject(platform::Value(*masterClient_), kPRVDSyncMasterClientIdentifierKey);
    if (slaveClient_)
        coder.encodeObject(platform::Value(*slaveClient_), kPRVDSyncSlaveClientIdentifierKey);
    coder.encodeInt64(int64_t(clientType_), kPRVDSyncClientTypeKey);
}

static std::optional<std::string> optionalString(archiver::JXKeyedUnarchiver& coder,
                                                 const char* key) {
    if (!coder.containsValueForKey(key))
        return std::nullopt;
    const auto decoded = coder.decodeObjectOfClass(archiver::kJXString, key);
    const auto& value = decoded.value();
    if (!value.isString())
        return std::nullopt;
    return value.asString();
}

bool PRVDSyncClientAccessAction::decodeFrom(archiver::JXKeyedUnarchiver& coder) {
    if (!PRVDSyncAccessAction::decodeFrom(coder))
        return false;
    masterClient_ = optionalString(coder, kPRVDSyncMasterClientIdentifierKey);
    slaveClient_ = optionalString(coder, kPRVDSyncSlaveClientIdentifierKey);
    clientType_ = int32_t(coder.decodeInt64ForKey(kPRVDSyncClientTypeKey));
    return true;
}

std::string PRVDSyncClientAccessAction::_description() const {
    return PRVDSyncAccessAction::_description() + ", master: " + masterClient_.value_or("(null)") +
           ", slave: " + slaveClient_.value_or("(null)") +
           ", clientType:" + std::to_string(clientType_);
}

std::string PRVDSyncClientAccessAction::syncId() const {
    return PRVDSyncAccessAction::syncId() + "-" + masterClient_.value_or("") + "-" +
           slaveClient_.value_or("");
}

} // namespace grantd
