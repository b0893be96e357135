#pragma once

#include <string>
#include <vector>

namespace hopctl {

// hopctl devices, message, resource or sync with their options: the exit code.
int runHopctlCommand(const std::vector<std::string>& args);

} // namespace hopctl
