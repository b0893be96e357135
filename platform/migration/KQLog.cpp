/*
 * Supplies the one logger and the level mapping that _KQLogFunc uses for each message.
 */
#include "platform/migration/KQLog.h"

namespace platform::migration {

const platform::log::Logger& migrationLogger() {
    static const platform::log::Logger logger("com.velbin.migration", "Relocatekit");
    return logger;
}

// Levels beyond the named ones still map: 0 gives Fault, 4 Error, 9 Debug.
platform::log::Logger::Level migrationLogLevel(int level) {
    using Level = platform::log::Logger::Level;
    if (level <= 2)
        return Level::Fault;
    if (level <= 4)
        return Level::Error;
    if (level == 5)
        return Level::Default;
    if (level == 6)
        return Level::Info;
    return Level::Debug;
}

} // namespace platform::migration
