#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hoardtrim {

struct DiskUsageTotals {
    uint64_t bytes = 0;
    uint64_t files = 0;
};

// Allocated bytes and files of a tree, walked breadth-first, every directory opened without
// following a link; a file of several hard links is counted once. Excluded directories
// (paths) are neither opened nor counted. With perFileSizes, each singly linked file's size is
// recorded under its name. No path: (0, 0).
DiskUsageTotals diskUsageAtPathWithExclusions(const std::string* path,
                                              const std::vector<std::string>* exclusions,
                                              platform::Dictionary* perFileSizes);
uint64_t diskUsageAtPath(const std::string& path);

// The same walk of an item already open (fd, not taken), named path in logs and exclusions:
// everything below it is opened relative to it, through no link and on its file system only,
// so what an app planted in its container cannot lead the walk elsewhere.
DiskUsageTotals diskUsageOfOpenItem(int fd, const std::string& path,
                                    const std::vector<std::string>* exclusions,
                                    platform::Dictionary* perFileSizes);

} // namespace hoardtrim
