#pragma once

#include "platform/log/Logger.h"

// The daemon's "daemon" facility, until the shared ZULLog facilities take its place.
const platform::log::Logger& JAVDaemonLog();
// Its "ics" facility, for calendar-item payloads.
const platform::log::Logger& JAVICSLog();
