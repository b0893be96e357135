#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// Process look-ups of the media services, over /proc.

// The process's name (its /proc comm); none when there is no such process.
std::optional<std::string> JTRProcessNameForPID(pid_t pid);

// Whether a live process answers to `name`: its comm, the file name of its first argument
// (comm is cut at 15 characters), or the signing identifier of its verified executable.
bool JTRProcessIsRunning(const std::string& name);
