/*
 * Hands out one logger, made on first use and never destroyed, so it can still be used during
 * exit.
 */
#include "connectivity/monitor/TQDMonitorLog.h"

namespace connectivity {

const platform::log::Logger& monitorLog() {
    static const auto* log = new platform::log::Logger("com.velbin.tetherd", "systemmonitor");
    return *log;
}

} // namespace connectivity
