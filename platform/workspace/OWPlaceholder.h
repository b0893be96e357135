#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::workspace {

// The promise of an app's placeholder: given to its coordinator, the registry records a
// placeholder for the app until the app is installed.
class OWPlaceholder {
public:
    static std::shared_ptr<OWPlaceholder>
    placeholderForRemovableSystemAppWithBundleID(const std::string& bundleID, uint64_t client,
                                                 uint64_t installType, Error* error);
    static std::shared_ptr<OWPlaceholder> fromDictionary(const Dictionary& d);

    const std::string& bundleID() const { return bundleID_; }
    uint64_t client() const { return client_; }
    uint64_t installType() const { return installType_; }
    bool isCancelled() const { return cancelled_; }
    // Nothing more comes of it; the completion runs once.
    void cancelForReason(const Error& reason, const std::function<void()>& completion);

    Dictionary dictionary() const;

private:
    OWPlaceholder(std::string bundleID, uint64_t client, uint64_t installType)
        : bundleID_(std::move(bundleID)), client_(client), installType_(installType) {}

    std::string bundleID_;
    uint64_t client_;
    uint64_t installType_;
    bool cancelled_ = false;
    std::optional<Error> reason_;
};

} // namespace platform::workspace
