#include "platform/hearthcast/HZLibraryCaches.h"

#include "platform/foundation/DevicePath.h"
#include "platform/notify/Notify.h"

#include <algorithm>
#include <filesystem>

namespace platform::hearthcast {

namespace fs = std::filesystem;

std::vector<std::string> HZLibraryCaches::allKnownCacheDirectories() {
    std::vector<std::string> folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(DevicePath(kRootDirectory), ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            folders.push_back(std::string(kRootDirectory) + "/" + entry.path().filename().string());
    std::sort(folders.begin(), folders.end());
    return folders;
}

Status HZLibraryCaches::clearAll() {
    for (const auto& folder : allKnownCacheDirectories()) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(DevicePath(folder), ec)) {
            fs::remove_all(entry.path(), ec);
            if (ec)
                return Error::posix(ec.value(), "cannot clear " + entry.path().string());
        }
    }
    if (uint32_t status = notify_post(kCachesClearedNotification); status != 0)
        return Error::withDescription("HZHearthcastErrorDomain", status,
                                      "cannot post the caches-cleared notification");
    return {};
}

} // namespace platform::hearthcast
