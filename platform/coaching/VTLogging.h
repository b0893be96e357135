#pragma once

#include "platform/log/Logger.h"

// The health library's logs for the activity plug-ins: coaching, achievements and the older
// daemon-side one. _VTInitializeLogging makes them (once; later calls do nothing); each log
// makes them too when asked first.
void _VTInitializeLogging();
const platform::log::Logger& VTLogCoaching();
const platform::log::Logger& VTLogAchievements();
const platform::log::Logger& VTLogLegacy();
