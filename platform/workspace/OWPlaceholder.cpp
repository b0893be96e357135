#include "platform/workspace/OWPlaceholder.h"

namespace platform::workspace {

static constexpr const char* kBundleIDKey = "bundleID";
static constexpr const char* kClientKey = "client";
static constexpr const char* kInstallTypeKey = "installType";

std::shared_ptr<OWPlaceholder> OWPlaceholder::placeholderForRemovableSystemAppWithBundleID(
    const std::string& bundleID, uint64_t client, uint64_t installType, Error* error) {
    if (bundleID.empty()) {
        setError(error, Error::withDescription("OWAppInstallCoordinatorErrorDomain", 5,
                                               "A placeholder needs a bundle identifier"));
        return nullptr;
    }
    return std::shared_ptr<OWPlaceholder>(new OWPlaceholder(bundleID, client, installType));
}

std::shared_ptr<OWPlaceholder> OWPlaceholder::fromDictionary(const Dictionary& d) {
    const std::string* id = get<std::string>(d, kBundleIDKey);
    if (!id)
        return nullptr;
    return std::shared_ptr<OWPlaceholder>(new OWPlaceholder(
        *id, getOr<uint64_t>(d, kClientKey, 0), getOr<uint64_t>(d, kInstallTypeKey, 0)));
}

void OWPlaceholder::cancelForReason(const Error& reason, const std::function<void()>& completion) {
    cancelled_ = true;
    reason_ = reason;
    if (completion)
        completion();
}

Dictionary OWPlaceholder::dictionary() const {
    return {{kBundleIDKey, bundleID_}, {kClientKey, client_}, {kInstallTypeKey, installType_}};
}

} // namespace platform::workspace
