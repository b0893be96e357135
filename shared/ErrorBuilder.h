#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/log/Format.h"

namespace shared {

// Details the system's error builders record besides the description.
inline constexpr const char* kErrorFunctionNameKey = "FunctionName";
inline constexpr const char* kErrorSourceFileLineKey = "SourceFileLine";

// Where an error was made; recorded when the component's builder asks for it.
struct ErrorSite {
    const char* function = nullptr;
    int line = 0;
};

// How a component logs an error it builds (its disk log or unified log).
using ErrorLogger = std::function<void(const char* function, const std::string& text)>;

struct ErrorRequest {
    std::string domain;
    int64_t code = 0;
    std::shared_ptr<const platform::Error> underlying;
    platform::Dictionary userInfo;
    ErrorSite site;
    bool recordSite = true;
    const ErrorLogger* logger = nullptr; // logs the error's description when set
};

// The one way every component makes an error object: the description from the format and its
// arguments (only when a format is given), the underlying error, and the site details.
platform::Error buildErrorV(ErrorRequest request, std::string_view format,
                            std::span<const platform::log::FormatArg> args);

template <class... Args>
platform::Error buildError(ErrorRequest request, std::string_view format, const Args&... args) {
    return buildErrorV(std::move(request), format, platform::log::makeFormatArgs(args...));
}

// An error of the POSIX domain with code errnum.
template <class... Args>
platform::Error buildPOSIXError(ErrorSite site, int errnum, const ErrorLogger* logger,
                                std::string_view format, const Args&... args) {
    ErrorRequest request{platform::kPOSIXErrorDomain, errnum, nullptr, {}, site, true, logger};
    return buildError(std::move(request), format, args...);
}

} // namespace shared
