#include "connectivity/daemon/TQDPeerIdentity.h"

#include "platform/log/Format.h"
#include "platform/tube/Caller.h"
#include "platform/workspace/MXCompanionConnection.h"
#include "platform/workspace/RNApplicationWorkspace.h"

namespace connectivity {

std::optional<std::string> tq_connectionBundleID(const platform::tube::Connection& connection) {
    if (auto identifier = connection.signingIdentifier(); identifier && !identifier->empty())
        return identifier;
    platform::Value value = connection.copyEntitlementValue("application-identifier");
    if (value.isString() && !value.asString().empty())
        return value.asString();
    return std::nullopt;
}

bool tq_connectionHasEntitlement(const platform::tube::Connection& connection, const char* entitlement) {
    platform::Value value = connection.copyEntitlementValue(entitlement);
    return !value.isNull() && platform::tube::Caller::entitlementAllows(value);
}

std::string connectionDescription(const platform::tube::Connection& connection) {
    return platform::log::format("TUBEConnection %@ pid %d", connection.serviceName(),
                                 int(connection.processIdentifier()));
}

TQDPeerRegistry TQDPeerRegistry::platformRegistry() {
    return TQDPeerRegistry{
        [](const std::string& bundleID) { return platform::workspace::addonKitProxyForIdentifier(bundleID) != nullptr; },
        [](const std::string& extensionID) {
            return platform::workspace::MXCompanionConnection().companionApplicationBundleIdentifierForExtensionIdentifier(
                extensionID);
        }};
}

bool tq_connectionIsLumoraExtension(const platform::tube::Connection& connection, const TQDPeerRegistry& registry) {
    auto bundleID = tq_connectionBundleID(connection);
    return bundleID && registry.isExtension && registry.isExtension(*bundleID);
}

std::optional<std::string> tq_connectionCommunicationID(const platform::tube::Connection& connection,
                                                        const TQDPeerRegistry& registry) {
    auto bundleID = tq_connectionBundleID(connection);
    if (!bundleID)
        return std::nullopt;
    if (!tq_connectionIsLumoraExtension(connection, registry))
        return bundleID;
    auto companion = registry.companionForExtension ? registry.companionForExtension(*bundleID) : std::nullopt;
    // An extension installed without a phone app has an empty companion: none is known.
    if (companion && companion->empty())
        return std::nullopt;
    return companion;
}

} // namespace connectivity
