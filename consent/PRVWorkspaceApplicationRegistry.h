#pragma once

#include "consent/PRVApplicationRegistry.h"

namespace platform::workspace {
class RNApplicationWorkspace;
}

// The application registry as workspaced answers it, asked anew at every call.
namespace grantd {

class PRVWorkspaceApplicationRegistry : public PRVApplicationRegistry {
public:
    explicit PRVWorkspaceApplicationRegistry(platform::workspace::RNApplicationWorkspace& workspace)
        : workspace_(workspace) {}

    std::optional<PRVApplicationProxy>
    applicationProxyForIdentifier(const std::string& bundleId, bool placeholder) const override;
    bool registryAnswers() const override;

private:
    platform::workspace::RNApplicationWorkspace& workspace_;
};

} // namespace grantd
