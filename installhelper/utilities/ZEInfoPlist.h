#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

namespace installhelper {

// The bundle's Info.plist, read afresh: with keys, only those top-level keys; without, all
// of it but "BQBundleInfoPlistURL". None (and a logged line) when it is missing or
// unreadable. Loads are serialized by one mutex, which a missing Info.plist never takes.
std::optional<platform::Dictionary> ZELoadInfoPlist(const platform::fs::FileURL& bundleURL,
                                                    const std::vector<std::string>* keys);

// How often the load mutex has been taken in this process.
uint64_t ZEInfoPlistMutexAcquisitionsForTesting();

} // namespace installhelper
