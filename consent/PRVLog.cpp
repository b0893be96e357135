/*
 * Each logger is built on first use and never deleted, so it stays usable while static objects are
 * destroyed.
 */
#include "consent/PRVLog.h"

namespace grantd {

const platform::log::Logger& PRVLog() {
    static const auto* logger = new platform::log::Logger("com.velbin.PRV", "access");
    return *logger;
}

const platform::log::Logger& PRVSyncLog() {
    static const auto* logger = new platform::log::Logger("com.velbin.grantd", "sync");
    return *logger;
}

} // namespace grantd
