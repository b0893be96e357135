#include "housekeeping/Hoardtrim/VolumeSpace.h"

#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/purge/Hoardpurge.h"
#include "platform/purge/HoardpurgeKeys.h"

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

namespace hoardtrim {

namespace purge = platform::purge;

uint64_t freeSpaceOfVolume(const std::string& path) {
    struct statvfs volume {};
    if (statvfs(platform::DevicePath(path).c_str(), &volume) != 0) {
        purgeLog().error("statfs failed for %@ : %s", path, strerror(errno));
        return UINT64_MAX;
    }
    return uint64_t(volume.f_frsize) * uint64_t(volume.f_bavail);
}

bool dataVolumeSpaceSummary(const std::string& category, VolumeSpaceSummary* summary) {
    const platform::log::Logger log(kHoardPurgeSubsystem, category);
    struct statvfs volume {};
    if (statvfs(platform::DevicePath("/private/var/").c_str(), &volume) != 0) {
        log.error("statfs error: %s", strerror(errno));
        return false;
    }
    summary->total = int64_t(uint64_t(volume.f_frsize) * uint64_t(volume.f_blocks));
    summary->free = int64_t(uint64_t(volume.f_frsize) * uint64_t(volume.f_bfree));
    auto itemized = purge::HoardpurgeCopyItemizedPurgeableSpaceWithInfo(
        platform::Dictionary{{purge::kHoardpurgeVolumeKey, "/private/var/"}});
    if (!itemized)
        log.error("unable to get purgeable space");
    else
        summary->purgeable = platform::getOr<int64_t>(
            *itemized, purge::kHoardpurgeTotalAvailableKey, summary->purgeable);
    log.notice("total: %lld, free: %lld, purgeable: %lld", summary->total, summary->free,
               summary->purgeable);
    return true;
}

} // namespace hoardtrim
