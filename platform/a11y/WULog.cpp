#include "platform/a11y/WULog.h"

namespace platform::a11y {

const log::Logger& a11yLog() {
    static const auto* logger = new log::Logger("com.velbin.accessibility", "runtime");
    return *logger;
}

} // namespace platform::a11y
