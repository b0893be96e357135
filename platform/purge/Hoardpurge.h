#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// The purgeable-space service: how much space the data volume can make available.
namespace platform::purge {

// Whether the service can report space at all.
bool HoardpurgeCacheable();
// The bytes the data volume can make available: its free space as an unprivileged writer
// sees it (nothing here is purgeable beyond that).
uint64_t HoardpurgeCurrentCacheableSpace();

// The policy questions owners of purgeable data ask. This service keeps no per-file policy
// and no purgeable accounting of its own: without the override, every path may be purged
// automatically, the user lets managed assets go, and nothing is itemized as purgeable.
bool HoardpurgeAutoPurgeAllowed(const std::string& path);
// {"HOARD_PURGE_TOTAL_AVAILABLE": bytes} for the info's "HOARD_PURGE_VOLUME"; none without a
// volume.
std::optional<Dictionary> HoardpurgeCopyItemizedPurgeableSpaceWithInfo(const Dictionary& info);
bool HoardpurgeUserManagedAssetsPurgeable(const Dictionary& info);

// A file under the device root that every process reads instead of the volume, so that tests
// can give a daemon little space, or none to report. A missing value keeps the real answer.
struct HoardpurgeOverride {
    std::optional<bool> cacheable = {};
    std::optional<uint64_t> cacheableSpace = {};
    std::optional<bool> autoPurgeAllowed = {};
    std::optional<uint64_t> purgeableSpace = {};
    std::optional<bool> userManagedAssetsPurgeable = {};
};
Status setHoardpurgeOverrideForTesting(const HoardpurgeOverride& values);
void clearHoardpurgeOverrideForTesting();

} // namespace platform::purge
