#pragma once

#include "platform/foundation/Error.h"

#include <functional>

namespace installhelper {

// Every request's guard: runs the work; a platform exception raised on this thread while it
// runs becomes error 4 "Got exception: %@ : %@" (made and logged), handed to `failed`, which
// replies with it. On an internal build the exception ends the process for its crash report
// first. Other thrown objects are not caught.
void ZEHRunGuarded(const char* function, bool internalBuild, const std::function<void()>& work,
                   const std::function<void(const platform::Error&)>& failed);

// The error 4 of a caught platform exception.
platform::Error ZEHExceptionError(const char* function, int line, const std::exception& exception);

} // namespace installhelper
