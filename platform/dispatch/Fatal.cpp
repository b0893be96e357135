/*
 * Writes the message to stderr, flushes it and aborts, so control never returns to the caller.
 */
#include "platform/dispatch/Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace platform::dispatch::detail {

void fatal(const std::string& message) {
    std::fprintf(stderr, "dispatch: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace platform::dispatch::detail
