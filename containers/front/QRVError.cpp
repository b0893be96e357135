/*
 * Turns a call site, domain, code and optional format into an error through the shared builder,
 * and logs it on request. Both entry points end in QRVCreateErrorV; the POSIX one passes log 0 and
 * no underlying error or user info. The header's templates only pack their arguments before
 * calling in here.
 */
#include "containers/front/QRVError.h"

#include <memory>

#include "containers/front/QRVLog.h"
#include "shared/ErrorBuilder.h"

namespace crated {

static void logCreatedError(const char* function, int line, const platform::Error& error) {
    std::string description = error.localizedDescription();
    if (error.underlyingError()) {
        QRVLog(kQRVLogLevelError, function, "%d: %@ (%@)", line, description,
               *error.underlyingError());
        return;
    }
    QRVLog(kQRVLogLevelError, function, "%d: %@", line, description);
}

platform::Error QRVCreateErrorV(const char* function, int line, const std::string& domain,
                                int64_t code, const platform::Error* underlying,
                                const platform::Dictionary* userInfo, int log, const char* format,
                                std::span<const platform::log::FormatArg> args) {
    shared::ErrorRequest request;
    request.domain = domain;
    request.code = code;
    // The request gets its own copy, so the caller's underlying error need only live for the
    // length of this call.
    if (underlying)
        request.underlying = std::make_shared<const platform::Error>(*underlying);
    if (userInfo)
        request.userInfo = *userInfo;
    request.site = {function ? function : "", line};
    platform::Error error = shared::buildErrorV(std::move(request), format ? format : "", args);
    // An empty format counts as none: log 1 with "" still builds the error but writes no log line.
    bool hasFormat = format && *format;
    if (log == 1 && hasFormat)
        logCreatedError(function, line, error);
    return error;
}

platform::Error QRVCreatePOSIXErrorV(const char* function, int line, int errnum,
                                     const char* format,
                                     std::span<const platform::log::FormatArg> args) {
    return QRVCreateErrorV(function, line, platform::kPOSIXErrorDomain, errnum, nullptr, nullptr,
                           0, format, args);
}

} // namespace crated
