#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/Result.h"

// The purgeable-space service: how much space the data volume can make available.
namespace platform::purge {

// Whether the service can report space at all.
bool HoardpurgeCacheable();
// The bytes the data volume can make available: its free space as an unprivileged writer
// sees it (nothing here is purgeable beyond that).
uint64_t HoardpurgeCurrentCacheableSpace();

// A file under the device root that every process reads instead of the volume, so that tests
// can give a daemon little space, or none to report. A missing value keeps the real answer.
struct HoardpurgeOverride {
    std::optional<bool> cacheable;
    std::optional<uint64_t> cacheableSpace;
};
Status setHoardpurgeOverrideForTesting(const HoardpurgeOverride& values);
void clearHoardpurgeOverrideForTesting();

} // namespace platform::purge
