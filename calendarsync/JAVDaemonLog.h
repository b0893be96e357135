#pragma once

#include "platform/log/Logger.h"

// The daemon's "daemon" facility: the ZULLog one once start-up has made it.
const platform::log::Logger& JAVDaemonLog();
// Its "ics" facility, for calendar-item payloads.
const platform::log::Logger& JAVICSLog();
// Start-up's step: makes both facilities (which also sets the redaction switch). May throw.
void JAVMakeLogFacilities();
