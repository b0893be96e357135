#include "consent/PRVWorkspaceApplicationRegistry.h"

#include "platform/workspace/RNApplicationWorkspace.h"

namespace grantd {

std::optional<PRVApplicationProxy>
PRVWorkspaceApplicationRegistry::applicationProxyForIdentifier(const std::string& bundleId,
                                                               bool placeholder) const {
    // The registry's own flag asks for placeholders only; ours says whether they count.
    auto proxy = workspace_.applicationProxyForIdentifier(bundleId);
    if (!proxy || (!placeholder && proxy->isPlaceholder()))
        return std::nullopt;
    PRVApplicationProxy app;
    app.localizedName = proxy->localizedName().value_or("");
    app.bundleURL = proxy->bundleURL();
    app.isInstalled = proxy->isInstalled();
    for (const auto& plugin : proxy->addonkitPlugins()) {
        auto identifier = plugin->bundleIdentifier();
        if (identifier)
            app.addonkitPlugins.push_back({*identifier, plugin->bundleVersion().value_or("")});
    }
    app.entitlements = proxy->entitlements();
    return app;
}

// The look-up answers none for an unknown app and for a registry it could not reach alike:
// the cheapest question that needs an answer tells the two apart.
bool PRVWorkspaceApplicationRegistry::registryAnswers() const {
    return workspace_.getKnowledgeUUID(nullptr, nullptr);
}

} // namespace grantd
