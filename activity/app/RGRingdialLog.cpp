/*
 * Builds the app's logger on first use and returns that same instance.
 */
#include "activity/app/RGRingdialLog.h"

namespace ringdial {

const platform::log::Logger& RGLog() {
    static const platform::log::Logger logger(kRingdialBundleIdentifier, "Ringkeeper");
    return logger;
}

} // namespace ringdial
