#pragma once

#include "platform/log/Logger.h"

namespace connectivity {

// The log of the system monitor and its operations.
const platform::log::Logger& monitorLog();

} // namespace connectivity
