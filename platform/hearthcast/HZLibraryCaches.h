#pragma once

#include <string>
#include <vector>

namespace platform::hearthcast {

// The caches of the shared libraries browsed over Hearthcast: one folder per library beneath
// the cache root, under the device root of the process.
class HZLibraryCaches {
public:
    static constexpr const char* kRootDirectory = "/private/var/mobile/Library/Caches/Hearthcast";
    static constexpr const char* kCachesClearedNotification =
        "com.velbin.hearthcast.caches-cleared";

    // Device paths of the cache folders, in name order; none when the root is missing.
    static std::vector<std::string> allKnownCacheDirectories();
};

} // namespace platform::hearthcast
