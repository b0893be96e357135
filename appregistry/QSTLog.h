#pragma once

#include "platform/log/Logger.h"

namespace appregistry {

// The plug-in's unified-log channels, each made once per process: what it learns from the
// application registry, and its sync sessions.
const platform::log::Logger& qst_workspace_log();
const platform::log::Logger& qst_sync_log();

} // namespace appregistry
