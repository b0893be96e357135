#include "connectivity/daemon/TQDDaemonLog.h"

namespace connectivity {

const platform::log::Logger& daemonLog() {
    static const platform::log::Logger log("com.velbin.tetherd", "daemon");
    return log;
}

const platform::log::Logger& clientLog() {
    static const platform::log::Logger log("com.velbin.tetherd", "client");
    return log;
}

const platform::log::Logger& indexLog() {
    static const platform::log::Logger log("com.velbin.tetherd", "index");
    return log;
}

} // namespace connectivity
