#pragma once

#include "platform/log/Logger.h"

namespace appregistry {

// The plug-in's unified-log channel for what it learns from the application registry; made
// once per process.
const platform::log::Logger& qst_workspace_log();

} // namespace appregistry
