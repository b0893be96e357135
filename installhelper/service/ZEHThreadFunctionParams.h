#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace installhelper {

// What the run-as-user thread is handed: the work and the user (also its group) it runs as.
struct ZEHThreadFunctionParams {
    std::function<void()> block;
    uint32_t uid = 0;
    // Set by the thread when the work raised: the work's own error (4).
    std::optional<platform::Error> workError;
};

// The thread's body: takes the user's identity on this thread alone, then runs the work.
// Its exit value is null when the work ran, else non-null.
void* thread_function(void* params);

} // namespace installhelper
