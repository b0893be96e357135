#pragma once

#include <mutex>

namespace platform::caldb {

// libical keeps process-wide state (its built-in time zones load on first use), so its calls
// run under one lock. Taken after a database's lock, never before.
std::unique_lock<std::recursive_mutex> lockLibical();

} // namespace platform::caldb
