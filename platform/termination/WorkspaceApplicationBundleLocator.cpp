#include "platform/termination/WorkspaceApplicationBundleLocator.h"

#include "platform/workspace/RNApplicationWorkspace.h"

namespace platform::termination {

const WorkspaceApplicationBundleLocator& WorkspaceApplicationBundleLocator::defaultLocator() {
    static auto* locator =
        new WorkspaceApplicationBundleLocator(workspace::RNApplicationWorkspace::defaultWorkspace());
    return *locator;
}

std::optional<std::string>
WorkspaceApplicationBundleLocator::bundlePathForIdentifier(const std::string& bundleId) const {
    auto proxy = workspace_.applicationProxyForIdentifier(bundleId, false);
    if (!proxy)
        return std::nullopt;
    return proxy->bundleURL();
}

} // namespace platform::termination
