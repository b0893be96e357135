#pragma once

#include "platform/log/Logger.h"

namespace connectivity {

// The logs of the connectivity daemon's parts.
const platform::log::Logger& daemonLog();
const platform::log::Logger& clientLog();
const platform::log::Logger& indexLog();

} // namespace connectivity
