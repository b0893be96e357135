/*
 * Lists the real folders directly beneath the cache root, as device paths.
 */
#include "platform/hearthcast/HZLibraryCaches.h"

#include "platform/foundation/DevicePath.h"

#include <algorithm>
#include <filesystem>

namespace platform::hearthcast {

namespace fs = std::filesystem;

std::vector<std::string> HZLibraryCaches::allKnownCacheDirectories() {
    std::vector<std::string> folders;
    std::error_code ec;
    // The link check is needed because is_directory follows links and would accept one pointing at
    // a folder.
    for (const auto& entry : fs::directory_iterator(DevicePath(kRootDirectory), ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            folders.push_back(std::string(kRootDirectory) + "/" + entry.path().filename().string());
    // Directory iteration has no set order.
    std::sort(folders.begin(), folders.end());
    return folders;
}

} // namespace platform::hearthcast
