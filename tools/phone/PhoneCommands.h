#pragma once

#include <string>
#include <vector>

namespace phone {

// The phone CLI: `phone [--root ROOT | --tcp PORT] COMMAND [options]`. What it received
// and the results of its sends go to standard output as XML property lists, one a line block.
int runPhoneCommand(const std::vector<std::string>& args);

} // namespace phone
