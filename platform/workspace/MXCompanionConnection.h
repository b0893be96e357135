#pragma once

#include <optional>
#include <string>

namespace platform::workspace {

// The watch-app hosting service's identifier look-ups, answered from the registry's records.
class MXCompanionConnection {
public:
    // The phone app an installed watch extension belongs to.
    std::optional<std::string> companionApplicationBundleIdentifierForExtensionIdentifier(
        const std::string& extensionIdentifier) const;
    // The watch extension of the installed watch app whose companion is the phone app.
    std::optional<std::string> extensionIdentifieForCompanionApplicationBundleIdentifier(
        const std::string& companionIdentifier) const;
};

} // namespace platform::workspace
