/*
 * Makes a new defaults object for the app's own domain on each call and keeps none.
 */
#include "worldclock/MRDUserDefaults.h"

namespace meridians {

platform::prefs::UserDefaults MRDStandardUserDefaults() {
    return platform::prefs::UserDefaults(kMeridiansBundleIdentifier);
}

bool MRDPerformanceTestingEnabled() {
    return MRDStandardUserDefaults().boolForKey(kPerformanceTestingEnabledKey);
}

} // namespace meridians
