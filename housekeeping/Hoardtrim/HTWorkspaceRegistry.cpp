#include "housekeeping/Hoardtrim/HTWorkspaceRegistry.h"

#include "platform/workspace/RNApplicationWorkspace.h"

namespace hoardtrim {

namespace ws = platform::workspace;

std::vector<HTBundleRecord> HTWorkspaceRegistry::bundlesOfType(int64_t type) {
    std::vector<HTBundleRecord> records;
    ws::RNApplicationWorkspace::defaultWorkspace().enumerateBundleProxiesOfType(
        type, [&records](const ws::RNBundleProxy& proxy) { records.emplace_back(proxy); });
    return records;
}

std::optional<std::map<std::string, std::string>>
HTWorkspaceRegistry::containingBundleIdentifiersForPlugInBundleIdentifiers(
    const std::vector<std::string>& ids, platform::Error* error) {
    return ws::RNApplicationWorkspace::defaultWorkspace()
        .containingBundleIdentifiersForPlugInBundleIdentifiers(ids, error);
}

} // namespace hoardtrim
