#pragma once

#include <string>
#include <vector>

namespace platform::simkernel {

// simkernelctl upcall [--public] [--id N] TYPE=s:TEXT|TYPE=u:NUMBER ...: sends one upcall to
// "com.velbin.crated.upcall" as the kernel (or, with --public, as this process) and prints
// the return code and the reply items, one "TYPE: VALUE" a line.
int runUpcallCommand(const std::vector<std::string>& args);

} // namespace platform::simkernel
