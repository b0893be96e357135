/*
 * Normalises paths as text, then resolves a folder through realpath or lists the folders above a
 * path.
 */
#include "platform/workspace/RNBundleFolders.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace platform::workspace {

std::string RNResolvedBundleFolder(const std::string& path) {
    std::string folder = std::filesystem::path(path).lexically_normal().string();
    // Stops at one character, so the root stays "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    char resolved[PATH_MAX];
    return ::realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
}

std::vector<std::string> RNFoldersHolding(const std::string& path) {
    std::vector<std::string> folders;
    if (path.size() >= PATH_MAX)
        return folders;
    std::filesystem::path folder = std::filesystem::path(path).lexically_normal();
    // "/a/b/c" gives "/a/b", "/a" and "/"; the root has no relative part, which ends the walk.
    while (folder.has_relative_path()) {
        folder = folder.parent_path();
        folders.push_back(folder.string());
    }
    return folders;
}

} // namespace platform::workspace
