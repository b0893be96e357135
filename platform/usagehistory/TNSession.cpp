#include "platform/usagehistory/TNSession.h"

#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>

namespace platform::usagehistory {

namespace {

bool failed(const char* fault, int otherwise, Error* error) {
    int errnum = simkernel::takeFault(fault);
    if (!errnum)
        errnum = otherwise;
    if (errnum)
        setError(error, Error(kTNErrorDomain, errnum));
    return errnum != 0;
}

bool knownAttribute(const std::string& name, int64_t type) {
    return name == kTNBundleIdAttribute && type == kTNAttributeTypeString;
}

} // namespace

std::shared_ptr<TNSession> TNSession::sessionWithClientIdentifier(int64_t clientId, Error* error) {
    if (failed(kSessionFault, clientId < 1 ? EINVAL : 0, error))
        return nullptr;
    return std::shared_ptr<TNSession>(new TNSession(clientId));
}

std::optional<TNAttribute> TNSession::attributeWithName(const std::string& name, int64_t type,
                                                        Error* error) const {
    if (failed(kAttributeFault, knownAttribute(name, type) ? 0 : ENOENT, error))
        return std::nullopt;
    return TNAttribute{name, type};
}

std::optional<std::vector<TNOccurrence>>
TNSession::historyForAttribute(const TNAttribute& attribute, const Value* value,
                               const TNDHistoryWindow& window, bool filter, size_t limit,
                               Error* error) const {
    if (failed(kHistoryFault, knownAttribute(attribute.name, attribute.type) ? 0 : ENOENT, error))
        return std::nullopt;
    std::vector<TNOccurrence> found;
    for (TNOccurrence& entry : UsageHistoryStore::entries())
        if ((!filter || window.contains(entry.date)) && (!value || entry.value == *value))
            found.push_back(std::move(entry));
    if (found.size() > limit)
        found.erase(found.begin(), found.begin() + long(found.size() - limit));
    return found;
}

} // namespace platform::usagehistory
