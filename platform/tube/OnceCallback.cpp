/*
 * Logs the fault for a completion run again, kept out of the header so the template needs no
 * logger include.
 */
#include "platform/tube/OnceCallback.h"

#include "platform/log/Logger.h"

namespace platform::tube::detail {

static const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.tube", "once");
    return *l;
}

void onceCallbackRanTwice(const std::string& name) {
    logger().fault("%{public}s ran more than once; the later run is ignored", name);
}

} // namespace platform::tube::detail
