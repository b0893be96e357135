#pragma once

#include <cstring>

#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"

// Shorthands of the file manager's sources: a POSIX error of a failed call (not logged), and
// a logged installer error 4 with it underneath.
namespace installhelper::files {

template <class... Args>
platform::Error posixError(const char* function, int line, int errnum, const char* format,
                           const Args&... args) {
    return _CreateError(function, line, platform::kPOSIXErrorDomain, errnum, nullptr, nullptr,
                        format, args...);
}

template <class... Args>
platform::Error genericError(const char* function, int line, const platform::Error& underlying,
                             const char* format, const Args&... args) {
    return _CreateAndLogError(function, line, ZEInstallerErrorDomain, kZEErrorGeneric,
                              &underlying, nullptr, format, args...);
}

inline bool fail(platform::Error* out, platform::Error error) {
    platform::setError(out, std::move(error));
    return false;
}

} // namespace installhelper::files
