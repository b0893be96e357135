/*
 * Makes the library's logger on first call and never destroys it.
 */
#include "platform/caldb/CalLog.h"

namespace platform::caldb {

const log::Logger& calLog() {
    static const auto* logger = new log::Logger("com.velbin.caldb", "database");
    return *logger;
}

} // namespace platform::caldb
