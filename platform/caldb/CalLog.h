#pragma once

#include "platform/log/Logger.h"

namespace platform::caldb {

// The calendar database library's log.
const log::Logger& calLog();

} // namespace platform::caldb
