#pragma once

#include <string>

namespace testsupport {

// How much faster than real time the daemons and clients of process tests run their fixed
// waits (VELBIN_TIME_SCALE); nothing in a test waits out a real delay.
inline constexpr double kTestTimeScale = 0.01;

// "VELBIN_TIME_SCALE=<scale>", for a child's environment.
std::string timeScaleVariable(double scale = kTestTimeScale);
// The scale as that variable writes it ("0.01").
std::string timeScaleText(double scale = kTestTimeScale);

} // namespace testsupport
