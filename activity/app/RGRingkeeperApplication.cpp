/*
 * Sets the bundle identifier at construction and supplies the extended launch test's name, both
 * from the shared name constants.
 */
#include "activity/app/RGRingkeeperApplication.h"

#include "activity/app/RGRingdialLog.h"
#include "activity/app/RGRingdialNames.h"

namespace ringdial {

RGRingkeeperApplication::RGRingkeeperApplication() {
    bundleIdentifier = kRingdialBundleIdentifier;
}

std::string RGRingkeeperApplication::_extendLaunchTest() const {
    return kRingsDisplayedAfterLaunchTest;
}

} // namespace ringdial
