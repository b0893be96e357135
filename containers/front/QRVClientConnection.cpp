/*
 * Stores a caller's identity and rights for the operations that run on it, and makes the one
 * connection that stands for the daemon itself.
 */
#include "containers/front/QRVClientConnection.h"

namespace crated {

QRVClientConnection::QRVClientConnection(
    std::optional<std::string> bundleId, uint32_t clientUserId, bool entitled,
    bool allowOtherIdLookup, std::optional<std::vector<std::string>> entitledWipeIdentifiers)
    : entitled_(entitled), allowOtherIdLookup_(allowOtherIdLookup),
      clientBundleIdentifier_(std::move(bundleId)), clientUserId_(clientUserId),
      entitledWipeIdentifiers_(std::move(entitledWipeIdentifiers)) {}

QRVClientConnection::QRVClientConnection(std::optional<std::string> bundleId,
                                         bool allowOtherIdLookup)
    : QRVClientConnection(std::move(bundleId), 0, true, allowOtherIdLookup, std::nullopt) {}

const std::shared_ptr<QRVClientConnection>& QRVClientConnection::sharedClientConnection() {
    // The heap-held pointer is never deleted, so the returned reference stays valid through static
    // destruction; the function-local static also makes a concurrent first call safe.
    static auto* shared = new std::shared_ptr<QRVClientConnection>(
        std::make_shared<QRVClientConnection>(std::string(kQRVInternalClientIdentifier), true));
    return *shared;
}

} // namespace crated
