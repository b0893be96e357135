/*
 * Creates the logger under a once flag, so concurrent first callers share one handle; it is not
 * deleted, and returned references stay valid until the process ends.
 */
#include "housekeeping/Hoardtrim/HTPurgeLog.h"

#include <mutex>

namespace hoardtrim {

const platform::log::Logger& sharedPurgeLog(const std::string& category) {
    static std::once_flag once;
    static const platform::log::Logger* handle = nullptr;
    std::call_once(once,
                   [&] { handle = new platform::log::Logger(kHoardPurgeSubsystem, category); });
    return *handle;
}

const platform::log::Logger& purgeLog() {
    return sharedPurgeLog(kAppContainerCachesService);
}

} // namespace hoardtrim
