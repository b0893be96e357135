#include "calendarsync/JAVDaemonLog.h"

const platform::log::Logger& JAVDaemonLog() {
    static const auto* logger = new platform::log::Logger("com.velbin.agendakitsync", "daemon");
    return *logger;
}

const platform::log::Logger& JAVICSLog() {
    static const auto* logger = new platform::log::Logger("com.velbin.agendakitsync", "ics");
    return *logger;
}
