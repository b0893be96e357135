#include "consent/sync/PRVDSyncAccessAction.h"

#include "consent/sync/PRVDSyncArchiveKeys.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"

#include <cstdio>

namespace grantd {

namespace archiver = platform::archiver;

PRVDSyncAccessAction::PRVDSyncAccessAction(std::string service) : service_(std::move(service)) {}

void PRVDSyncAccessAction::encodeWithCoder(archiver::JXKeyedArchiver& coder) const {
    coder.encodeObject(platform::Value(service_), kPRVDSyncServiceIdentifierKey);
    coder.encodeInt64(versionNumber_, kPRVDSyncVersionNumberKey);
    coder.encodeInt64(int64_t(syncChangeType_), kPRVDSyncChangeTypeKey);
}

bool PRVDSyncAccessAction::decodeFrom(archiver::JXKeyedUnarchiver& coder) {
    // Kept whole: value() refers into the decoded object.
    const auto decoded = coder.decodeObjectOfClass(archiver::kJXString, kPRVDSyncServiceIdentifierKey);
    const auto& service = decoded.value();
    if (!service.isString())
        return false;
    service_ = service.asString();
    versionNumber_ = coder.decodeInt64ForKey(kPRVDSyncVersionNumberKey);
    syncChangeType_ = coder.containsValueForKey(kPRVDSyncChangeTypeKey)
                          ? int32_t(coder.decodeInt64ForKey(kPRVDSyncChangeTypeKey))
                          : 0;
    return true;
}

std::string PRVDSyncAccessAction::_description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string(classForCoder()) + "(" + address + "): service: " + service_;
}

std::string PRVDSyncAccessAction::syncId() const {
    return std::string(classForCoder()) + "-" + service_;
}

} // namespace grantd
