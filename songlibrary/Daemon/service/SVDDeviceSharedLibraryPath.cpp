/*
 * Resolves the library path once and keeps it in memory and in the user defaults. Both public
 * methods take the mutex and go through heldPath(), so reading and changing the path can't
 * interleave.
 */
#include "songlibrary/Daemon/service/SVDDeviceSharedLibraryPath.h"

#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/prefs/UserDefaults.h"

namespace songvaultd {

namespace medialib = platform::medialib;

std::string SVDDeviceSharedLibraryPath::path() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heldPath();
}

// Tries memory, then the defaults, then the library's own location. It takes no lock itself: the
// mutex isn't recursive, and both callers hold it already.
std::string SVDDeviceSharedLibraryPath::heldPath() {
    if (held_)
        return *held_;
    auto defaults = platform::prefs::UserDefaults::standardUserDefaults();
    // An empty stored string counts as none and is replaced by the default below.
    if (auto stored = defaults.stringForKey(kSVDDeviceSharedLibraryPathPreferencesKey);
        stored && !stored->empty()) {
        held_ = *stored;
        return *held_;
    }
    held_ = platform::devicePathOf(medialib::SV3Tunestack::pathForResourceFileOrFolder(
        medialib::SV3ResourceDeviceSharedLibrary));
    defaults.setObject(platform::Value(*held_), kSVDDeviceSharedLibraryPathPreferencesKey);
    defaults.synchronize();
    return *held_;
}

bool SVDDeviceSharedLibraryPath::setPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The comparison may first load or store the current path, so setting the default path on a
    // fresh install returns false.
    if (heldPath() == path)
        return false;
    held_ = path;
    auto defaults = platform::prefs::UserDefaults::standardUserDefaults();
    defaults.setObject(platform::Value(path), kSVDDeviceSharedLibraryPathPreferencesKey);
    defaults.synchronize();
    return true;
}

} // namespace songvaultd
