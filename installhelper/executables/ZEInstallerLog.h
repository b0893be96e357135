#pragma once

// The installer's error builder and log writer as the executable and code-signing areas call
// them: an installer-domain error with the function and line, logged at level 3.

#include "platform/foundation/Error.h"
#include "platform/log/Format.h"
#include "platform/log/RotatingLog.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* kZEInstallerErrorDomain = "ZEInstallerErrorDomain";
inline constexpr const char* kZELegacyErrorStringKey = "LegacyErrorString";
inline constexpr const char* kZELibJQVErrorNumberKey = "LibJQVErrorNumber";

// The installer log's handle (none until the service opens it).
QLLogHandle* zeLogHandle();

platform::Error zeCreateErrorV(const char* function, int line, const std::string& domain,
                               int64_t code, const platform::Error* underlying,
                               const platform::Dictionary* details, const char* fmt,
                               std::span<const platform::log::FormatArg> args);
platform::Error zeCreateAndLogErrorV(const char* function, int line, const std::string& domain,
                                     int64_t code, const platform::Error* underlying,
                                     const platform::Dictionary* details, const char* fmt,
                                     std::span<const platform::log::FormatArg> args);

template <class... Args>
platform::Error zeCreateError(const char* function, int line, const std::string& domain,
                              int64_t code, const platform::Error* underlying,
                              const platform::Dictionary* details, const char* fmt,
                              const Args&... args) {
    return zeCreateErrorV(function, line, domain, code, underlying, details, fmt,
                          platform::log::makeFormatArgs(args...));
}

template <class... Args>
platform::Error zeCreateAndLogError(const char* function, int line, const std::string& domain,
                                    int64_t code, const platform::Error* underlying,
                                    const platform::Dictionary* details, const char* fmt,
                                    const Args&... args) {
    return zeCreateAndLogErrorV(function, line, domain, code, underlying, details, fmt,
                                platform::log::makeFormatArgs(args...));
}

template <class... Args>
void zeLog(int level, const char* function, const char* fmt, const Args&... args) {
    QLLogWrite(zeLogHandle(), level, function, fmt, args...);
}

// A POSIX-domain error of errno with a description, not logged.
platform::Error zePosixError(const char* function, int line, int errnum, const std::string& text);
