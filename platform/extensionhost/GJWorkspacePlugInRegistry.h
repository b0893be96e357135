#pragma once

#include "platform/extensionhost/GJPlugInRegistry.h"

namespace platform::workspace {
class RNApplicationWorkspace;
}

namespace platform::extensionhost {

// The installed apps' plug-ins, asked of the application registry at every call. Must not be
// asked on the registry's own threads.
class GJWorkspacePlugInRegistry : public GJPlugInRegistry {
public:
    explicit GJWorkspacePlugInRegistry(workspace::RNApplicationWorkspace& workspace)
        : workspace_(workspace) {}

    // A plug-in's attributes are its Info.plist's "JXExtensionAttributes" with
    // "JXExtensionPointName" set to the extension point it serves.
    std::vector<GJPlugInRecord> plugIns() const override;
    // Asks the registry for that one plug-in, not for every app.
    std::optional<GJPlugInRecord> plugInHolding(const std::string& path) const override;

private:
    workspace::RNApplicationWorkspace& workspace_;
};

} // namespace platform::extensionhost
