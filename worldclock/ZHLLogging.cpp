/*
 * Hands out log handles by category index from a table built on first use, and stops the process
 * on an index outside it.
 */
#include "worldclock/ZHLLogging.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace meridians {

namespace {

using Handles = std::array<platform::log::Logger, ZHLLoggingCategoryCount>;

// The position in this list is the category number: "Meridians" stands sixth, at index 5, which is
// ZHLLoggingCategoryWorldClock. A new category goes at the end and raises ZHLLoggingCategoryCount
// with it; inserting one earlier would shift the later numbers.
const Handles& handles() {
    // Made together, once, in the order of their indexes.
    static const Handles all = {
        platform::log::Logger(kTimeAppsLogSubsystem, "MirlTimeApps"),
        platform::log::Logger(kTimeAppsLogSubsystem, "TimeAppServices"),
        platform::log::Logger(kTimeAppsLogSubsystem, "MirlTimer"),
        platform::log::Logger(kTimeAppsLogSubsystem, "MirlAlarm"),
        platform::log::Logger(kTimeAppsLogSubsystem, "MirlStopwatch"),
        platform::log::Logger(kTimeAppsLogSubsystem, "Meridians"),
        platform::log::Logger(kTimeAppsLogSubsystem, "MirlClockAlertProvider"),
        platform::log::Logger(kTimeAppsLogSubsystem, "MirlClockActivateProvider"),
        platform::log::Logger(kTimeAppsLogSubsystem, "Tool"),
    };
    return all;
}

} // namespace

const platform::log::Logger& ZHLLogForCategory(int category) {
    // Checked in every build: an index past the table is a programming error.
    if (category < 0 || category >= ZHLLoggingCategoryCount) {
        std::fprintf(stderr, "Assertion failed: category < ZHLLoggingCategoryCount\n");
        std::abort();
    }
    // Only 0 to 8 get here. A negative number would otherwise turn into a huge index in this cast.
    return handles()[static_cast<size_t>(category)];
}

} // namespace meridians
