#include "platform/workspace/MXCompanionConnection.h"

#include "platform/workspace/RNApplicationWorkspace.h"

namespace platform::workspace {

static constexpr const char* kWatchExtensionPoint = "com.velbin.dialkit";

std::optional<std::string> MXCompanionConnection::companionApplicationBundleIdentifierForExtensionIdentifier(
    const std::string& extensionIdentifier) const {
    auto& workspace = RNApplicationWorkspace::defaultWorkspace();
    auto owners = workspace.containingBundleIdentifiersForPlugInBundleIdentifiers({extensionIdentifier}, nullptr);
    if (!owners || !owners->count(extensionIdentifier))
        return std::nullopt;
    auto app = workspace.applicationProxyForIdentifier(owners->at(extensionIdentifier));
    return app ? app->companionApplicationIdentifier() : std::nullopt;
}

std::optional<std::string> MXCompanionConnection::extensionIdentifieForCompanionApplicationBundleIdentifier(
    const std::string& companionIdentifier) const {
    auto app = RNApplicationWorkspace::defaultWorkspace().applicationProxyForCompanionIdentifier(companionIdentifier);
    if (!app)
        return std::nullopt;
    for (const auto& plugin : app->addonkitPlugins())
        if (plugin->protocol() == kWatchExtensionPoint)
            return plugin->bundleIdentifier();
    return std::nullopt;
}

} // namespace platform::workspace
