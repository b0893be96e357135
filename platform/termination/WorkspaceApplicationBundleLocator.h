#pragma once

#include "platform/termination/DisplayIdentifierProcess.h"

namespace platform::workspace {
class RNApplicationWorkspace;
}

namespace platform::termination {

// The installed app's bundle directory as the application registry has it, asked at every
// call; placeholders have none.
class WorkspaceApplicationBundleLocator : public ApplicationBundleLocator {
public:
    explicit WorkspaceApplicationBundleLocator(workspace::RNApplicationWorkspace& workspace)
        : workspace_(workspace) {}

    // Over the process's default registry.
    static const WorkspaceApplicationBundleLocator& defaultLocator();

    std::optional<std::string> bundlePathForIdentifier(const std::string& bundleId) const override;

private:
    workspace::RNApplicationWorkspace& workspace_;
};

} // namespace platform::termination
