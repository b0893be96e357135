#include "platform/extensionhost/GJPlugInRegistry.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace platform::extensionhost {

// A running executable's path comes resolved, so the folders are compared resolved too.
static std::string resolvedFolder(const std::string& path) {
    std::string folder = std::filesystem::path(path).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    char resolved[PATH_MAX];
    return ::realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
}

std::optional<GJPlugInRecord> GJPlugInRegistry::plugInHolding(const std::string& path) const {
    std::map<std::string, GJPlugInRecord> byFolder;
    for (GJPlugInRecord& record : plugIns())
        byFolder.try_emplace(resolvedFolder(record.path), std::move(record));
    std::filesystem::path folder = std::filesystem::path(path).lexically_normal();
    while (folder.has_relative_path()) {
        folder = folder.parent_path();
        auto found = byFolder.find(folder.string());
        if (found != byFolder.end())
            return std::move(found->second);
    }
    return std::nullopt;
}

} // namespace platform::extensionhost
