#pragma once

#include <cstdint>
#include <string>

namespace hoardtrim {

struct VolumeSpaceSummary {
    int64_t total = 0;
    int64_t free = 0;
    int64_t purgeable = 0;
};

// Bytes available on the volume of a device path; all bits set when it cannot be read.
uint64_t freeSpaceOfVolume(const std::string& path);
// The data volume's total and free bytes, and what the purge service itemizes as purgeable
// (left as it was when the service gives no answer). NO when the volume cannot be read.
bool dataVolumeSpaceSummary(const std::string& category, VolumeSpaceSummary* summary);

} // namespace hoardtrim
