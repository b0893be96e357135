/*
 * Empties the listed cache folders and then announces it by notification.
 */
#include "platform/hearthcast/HZCacheCleaner.h"

#include "platform/foundation/DevicePath.h"
#include "platform/hearthcast/HZLibraryCaches.h"
#include "platform/notify/Notify.h"

#include <filesystem>

namespace platform::hearthcast {

namespace fs = std::filesystem;

Status HZCacheCleaner::clearAll() {
    for (const auto& folder : HZLibraryCaches::allKnownCacheDirectories()) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(DevicePath(folder), ec)) {
            // Removes a whole subtree, but a symbolic link is removed itself and its target left
            // alone.
            fs::remove_all(entry.path(), ec);
            if (ec)
                return Error::posix(ec.value(), "cannot clear " + entry.path().string());
        }
    }
    // Reached only after the loop finishes; an entry that cannot be removed returns earlier,
    // without the notification.
    if (uint32_t status = notify_post(HZLibraryCaches::kCachesClearedNotification); status != 0)
        return Error::withDescription("HZHearthcastErrorDomain", status,
                                      "cannot post the caches-cleared notification");
    return {};
}

} // namespace platform::hearthcast
