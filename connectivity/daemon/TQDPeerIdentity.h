#pragma once

#include "platform/tube/Connection.h"

#include <functional>
#include <optional>
#include <string>

namespace connectivity {

// What the daemon reads of a connected peer. Identifier and entitlements come only from its
// verified signature.

// The peer's signing identifier, else its "application-identifier" entitlement (a string).
std::optional<std::string> tq_connectionBundleID(const platform::tube::Connection& connection);
// True only for a boolean true, or a number other than zero.
bool tq_connectionHasEntitlement(const platform::tube::Connection& connection, const char* entitlement);
std::string connectionDescription(const platform::tube::Connection& connection);

// The application registry's answers the daemon needs about a peer.
struct TQDPeerRegistry {
    // The identifier names an installed app extension.
    std::function<bool(const std::string& bundleID)> isExtension;
    // The phone app an installed watch extension belongs to.
    std::function<std::optional<std::string>(const std::string& extensionID)> companionForExtension;

    // Over workspaced.
    static TQDPeerRegistry platformRegistry();
};

bool tq_connectionIsLumoraExtension(const platform::tube::Connection& connection, const TQDPeerRegistry& registry);
// The extension's phone app, or any other peer's own bundle identifier; none when unknown.
std::optional<std::string> tq_connectionCommunicationID(const platform::tube::Connection& connection,
                                                        const TQDPeerRegistry& registry);

} // namespace connectivity
