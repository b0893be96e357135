#pragma once

#include <cstdint>
#include <string>

namespace grantd {

// The retry and time-out numbers of the sync controller, as the optional configuration file
// in the daemon's home sets them.
struct PRVDSyncConfig {
    uint64_t maxRetryCount = 5;
    uint64_t retryIntervalSecs = 60;
    uint64_t sessionPerMessageTimeoutSecs = 300;
    uint64_t eventRetryIntervalSecs = 60;

    // "<home>/Library/PRV/grantd_sync_config.plist".
    static std::string pathInHome(const std::string& home);
    // The defaults, with what the file at `path` sets; a missing file is silent, anything it
    // holds that is not a number is logged and left at its default.
    static PRVDSyncConfig read(const std::string& path);
};

} // namespace grantd
