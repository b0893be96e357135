#pragma once

#include "platform/log/Logger.h"

// The daemon's unified log.
namespace grantd {

const platform::log::Logger& PRVLog();

} // namespace grantd
