/*
 * Gives the daemon one shared logger, created on first use and never destroyed.
 */
#pragma once

#include "platform/log/Logger.h"

namespace workspaced {

// workspaced's unified-log channel.
inline const platform::log::Logger& wsLog() {
    static const auto* logger = new platform::log::Logger("com.velbin.workspaced", "registry");
    return *logger;
}

} // namespace workspaced
