#pragma once

#include "platform/foundation/Value.h"

#include <string>

namespace carryover {

// A plug-in specifier: a dictionary naming a plug-in, its expected run time and its time-out.
inline constexpr const char* kKQPSKeyID = "id";
inline constexpr const char* kKQPSKeyEstimate = "estimate";
inline constexpr const char* kKQPSKeyTimeout = "timeout";
// The time-out the tables give quick plug-ins, in seconds.
inline constexpr double kKQPSDefaultTimeoutForQuickPlugins = 30.0;

} // namespace carryover

// The "id" value.
std::string kqps_identifier(const platform::Dictionary& specifier);
// The "estimate" in seconds; 0.1 when there is none.
float kqps_estimate(const platform::Dictionary& specifier);
// The "timeout" in seconds; 0 (no time-out) when there is none.
double kqps_timeout(const platform::Dictionary& specifier);
