#pragma once

#include <string>
#include <vector>

namespace platform::simkernel {

// simkernelctl device-state [battery=N] [charging=yes|no] [screen=on|off]
// [network=none|expensive|inexpensive]: with settings, changes the device state and announces
// it; then prints the state as a property list.
int runDeviceStateCommand(const std::vector<std::string>& args);

} // namespace platform::simkernel
