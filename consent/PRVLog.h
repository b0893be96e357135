#pragma once

#include "platform/log/Logger.h"

// The daemon's unified logs: requests and decisions, and the sync machinery.
namespace grantd {

const platform::log::Logger& PRVLog();
const platform::log::Logger& PRVSyncLog();

} // namespace grantd
