#include "workspace/launch/WSServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"
#include "platform/workspace/CoordinationProtocol.h"
#include "platform/workspace/WorkspaceProtocol.h"

namespace workspaced {

using platform::Dictionary;

Dictionary WSServiceDefinition(const std::string& program) {
    return Dictionary{{"Identifier", platform::workspace::kWorkspaceServiceLabel},
                      {"Executable", program},
                      {"Services", Dictionary{{platform::workspace::kWorkspaceServiceName, true},
                                              {platform::workspace::kCoordinationServiceName, true}}},
                      {"StartOnRequest", true}};
}

std::string WSBuiltProgramPath() {
    return WORKSPACED_PROGRAM_PATH;
}

platform::Status WSInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(hostRoot, WSServiceDefinition(WSBuiltProgramPath()));
}

} // namespace workspaced
