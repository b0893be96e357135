#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace hopctl {

// hopctl devices, message, resource, sync or pair with their options (the arguments after the
// program's name): the exit status. The command line's refusals and help go to `err` and `out`.
int runHopctlCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace hopctl
