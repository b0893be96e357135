#pragma once

#include "platform/log/Logger.h"

namespace platform::a11y {

// The accessibility runtime's log: failed validations and unsafe look-ups.
const log::Logger& a11yLog();

} // namespace platform::a11y
