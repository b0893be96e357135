#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace songvaultd {

inline constexpr const char* kSVDDeviceSharedLibraryPathPreferencesKey =
    "_SVDSVSDeviceSharedLibraryPathPreferencesKey";

// The device path of the device shared library: held once known, kept in the daemon's user
// defaults, and the library class's resource 13 until someone sets another.
class SVDDeviceSharedLibraryPath {
public:
    // The held path, else the stored one, else the default (which is then stored).
    std::string path();
    // Holds and stores a new path; false when it was the held one already.
    bool setPath(const std::string& path);

private:
    std::string heldPath(); // under mutex_

    std::mutex mutex_;
    std::optional<std::string> held_;
};

} // namespace songvaultd
