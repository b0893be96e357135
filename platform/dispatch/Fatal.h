#pragma once

#include <string>

namespace platform::dispatch::detail {

// Misuse that would otherwise hang or corrupt state (a deadlocking sync, an over-resume):
// say what happened on stderr and abort, so the fault shows where it is made.
[[noreturn]] void fatal(const std::string& message);

} // namespace platform::dispatch::detail
