#pragma once

#include <string>
#include <sys/types.h>

// How the conduit names a local peer in logs and rejections.
namespace appinstall {

// The last component of the process's executable path; "Unknown Process Name" when the
// kernel gives none.
std::string FRYProcessNameForPID(pid_t pid);

} // namespace appinstall
